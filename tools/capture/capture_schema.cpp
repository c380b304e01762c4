/*
 * Holds the JSON form of a capture as two constant tables and answers lookups in them. A walker of
 * the document asks propertyOf for each property name it meets in an object and elementsOf for
 * what an array may contain. The row it gets back says which kinds are allowed, which words a
 * refusal uses and which frame to enter next. kindName and ofWhat supply the remaining words of
 * such a message. Nothing here changes at run time.
 */
#include "capture/capture_schema.h"

#include <array>

namespace velna::tools {

namespace {

// A scoped enum does not convert to a number by itself, so a set of one kind needs the cast; sets
// of two come from the operators.
constexpr unsigned kString = static_cast<unsigned>(ValueKind::String);
// 4 | 64 = 68, so holds() is true for String and for Null and false for the rest.
constexpr unsigned kStringOrNull = ValueKind::String | ValueKind::Null;
constexpr unsigned kNumber = static_cast<unsigned>(ValueKind::Number);
constexpr unsigned kArray = static_cast<unsigned>(ValueKind::Array);
constexpr unsigned kObject = static_cast<unsigned>(ValueKind::Object);
constexpr unsigned kBoolean = ValueKind::True | ValueKind::False;
// With all bits set, holds() accepts whatever kind is asked about.
constexpr unsigned kAnything = ~0u;

constexpr std::string_view kAString = "a string";
constexpr std::string_view kAStringOrNull = "a string or null";
constexpr std::string_view kAnArray = "an array";
constexpr std::string_view kTrueOrFalse = "true or false";

// A row is found by object and name together, so "record" may stand in four frames. "damage" may
// be an object or array, yet opens no frame.
constexpr Property kSchema[] = {
    {Frame::Top, "format", Slot::Format, kString, kAString, std::nullopt},
    {Frame::Top, "version", Slot::Version, kNumber, "a whole number", std::nullopt},
    {Frame::Top, "blocks", Slot::Blocks, kArray, kAnArray, Frame::Blocks},
    {Frame::Top, "damage", Slot::Damage, kAnything, "anything", std::nullopt},
    {Frame::Top, "finish", Slot::Finish, kObject, "an object", Frame::Finish},
    {Frame::Top, "after", Slot::After, kString, kAString, std::nullopt},

    {Frame::Block, "kind", Slot::BlockKind, kStringOrNull, kAStringOrNull, std::nullopt},
    {Frame::Block, "mode", Slot::Mode, kStringOrNull, kAStringOrNull, std::nullopt},
    {Frame::Block, "before", Slot::Before, kStringOrNull, kAStringOrNull, std::nullopt},
    {Frame::Block, "record", Slot::Record, kStringOrNull, kAStringOrNull, std::nullopt},
    {Frame::Block, "items", Slot::Items, kArray, kAnArray, Frame::Items},
    {Frame::Block, "gap", Slot::Gap, kString, kAString, std::nullopt},

    {Frame::Item, "fields", Slot::Fields, kArray, kAnArray, Frame::Fields},
    {Frame::Item, "marked", Slot::Marked, kBoolean, kTrueOrFalse, std::nullopt},
    {Frame::Item, "ended", Slot::Ended, kBoolean, kTrueOrFalse, std::nullopt},
    {Frame::Item, "before", Slot::Before, kStringOrNull, kAStringOrNull, std::nullopt},
    {Frame::Item, "record", Slot::Record, kStringOrNull, kAStringOrNull, std::nullopt},
    {Frame::Item, "gap", Slot::Gap, kString, kAString, std::nullopt},

    {Frame::Field, "kind", Slot::FieldKind, kString, kAString, std::nullopt},
    {Frame::Field, "text", Slot::Text, kString, kAString, std::nullopt},
    {Frame::Field, "codes", Slot::Codes, kArray, kAnArray, Frame::Codes},
    {Frame::Field, "before", Slot::Before, kStringOrNull, kAStringOrNull, std::nullopt},
    {Frame::Field, "record", Slot::Record, kStringOrNull, kAStringOrNull, std::nullopt},
    {Frame::Field, "gap", Slot::Gap, kString, kAString, std::nullopt},

    {Frame::Finish, "before", Slot::Before, kStringOrNull, kAStringOrNull, std::nullopt},
    {Frame::Finish, "record", Slot::Record, kStringOrNull, kAStringOrNull, std::nullopt},
};

// Codes stays last, because elementsOf falls back to the last row.
constexpr std::array<Elements, 4> kElements = {{
    {Frame::Blocks, Frame::Block, kObject, "a block", "an object"},
    {Frame::Items, Frame::Item, kObject, "an item", "an object"},
    {Frame::Fields, Frame::Field, kObject, "a field", "an object"},
    {Frame::Codes, std::nullopt, kStringOrNull, "a code", kAStringOrNull},
}};

}  // namespace

std::string_view kindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::Object: return "an object";
    case ValueKind::Array: return "an array";
    case ValueKind::String: return "a string";
    case ValueKind::Number: return "a number";
    case ValueKind::True: return "true";
    case ValueKind::False: return "false";
    case ValueKind::Null: return "null";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

// The match is exact, case included: "kind" gives BlockKind in a block, FieldKind in a field, and
// null at the top. The pointer leads into a constant table and stays valid.
const Property* propertyOf(Frame frame, std::string_view name) {
  for (const Property& property : kSchema) {
    if (property.object == frame && property.name == name) return &property;
  }
  return nullptr;
}

const Elements& elementsOf(Frame frame) {
  for (const Elements& elements : kElements) {
    if (elements.array == frame) return elements;
  }
  // A reference must name some row, so a frame that is no array gets that of Codes.
  return kElements.back();
}

std::string_view ofWhat(Frame frame) {
  switch (frame) {
    case Frame::Block: return " of a block";
    case Frame::Item: return " of an item";
    case Frame::Field: return " of a field";
    case Frame::Finish: return " of finish";
    default: return "";
  }
}

}  // namespace velna::tools
