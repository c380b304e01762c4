// The JSON form of a capture (export_json.h) as a table: each object and
// array of the document, the properties an object may have, the kinds of
// value each takes and what the value is for. capture_json.cpp walks it.
#pragma once

#include <optional>
#include <string_view>

namespace velna::tools {

// The objects and arrays of the document.
enum class Frame { Top, Blocks, Block, Items, Item, Fields, Field, Codes, Finish };

// The kinds of JSON value, as bits of a set.
enum class ValueKind : unsigned {
  Object = 1, Array = 2, String = 4, Number = 8, True = 16, False = 32, Null = 64
};

[[nodiscard]] constexpr unsigned operator|(ValueKind a, ValueKind b) {
  return static_cast<unsigned>(a) | static_cast<unsigned>(b);
}
[[nodiscard]] constexpr unsigned operator|(unsigned a, ValueKind b) {
  return a | static_cast<unsigned>(b);
}
[[nodiscard]] constexpr bool holds(unsigned kinds, ValueKind kind) {
  return (kinds & static_cast<unsigned>(kind)) != 0;
}

// "an object", "a string", "true", ...
[[nodiscard]] std::string_view kindName(ValueKind kind);

// What a property's value is for.
enum class Slot {
  Format, Version, Blocks, Damage, Finish, After,  // of the top
  BlockKind, Mode, Items,                          // of a block
  Fields, Marked, Ended,                           // of an item
  FieldKind, Text, Codes,                          // of a field
  Before, Record,                                  // of any element that stands for a record
  Gap,                                             // an element of bytes alone
};

struct Property {
  Frame object;             // the object that may have it
  std::string_view name;
  Slot slot;
  unsigned kinds;           // the ValueKinds its value may be
  std::string_view expected;  // those kinds as a refusal names them
  std::optional<Frame> opens;  // the frame its object or array value is
};

// The property `name` of an object of `frame`; none when it has no such.
[[nodiscard]] const Property* propertyOf(Frame frame, std::string_view name);

// The elements of an array.
struct Elements {
  Frame array;
  std::optional<Frame> element;  // the frame of an element that is an object
  unsigned kinds;                // the ValueKinds an element may be
  std::string_view what;         // "a block": an element, as a refusal names it
  std::string_view expected;     // its kinds, as a refusal names them
};

// The elements of an array of `frame` (Blocks, Items, Fields, Codes).
[[nodiscard]] const Elements& elementsOf(Frame frame);

// " of a block", " of an item", ...: an object of `frame` after a property
// that it does not have; empty for the top.
[[nodiscard]] std::string_view ofWhat(Frame frame);

}  // namespace velna::tools
