#include "capture/capture_json.h"

#include <algorithm>
#include <vector>

#include "base/text/shown_text.h"
#include "capture/capture_codes.h"
#include "capture/capture_parts.h"
#include "capture/capture_schema.h"
#include "capture/export_events.h"
#include "capture/export_json.h"
#include "capture/json_reader.h"
#include "capture/output_files.h"

// What refuses a document: an unknown property, a property twice in one
// object, a value of the wrong kind, a code that is not two (four for a
// double-byte field) hexadecimal digits, a character without an organizer
// code, a field's text that differs from its "record", a "record" longer
// than kLongestRecord (export_events.h), a gap element with another
// property, an item's "before" longer than kGapBytes ahead of its "fields",
// a document without "format" and "version", or a property that comes after
// more than is held of what the capture holds after it. Text of the document
// quoted in a reason is shown through shownText.

namespace velna::tools {

namespace {

// Text from the document (or a name to compare it with) in a refusal.
std::string quote(std::string_view text) { return "\"" + shownText(text) + "\""; }

// A block's "kind" or "mode" (none, or null) and where its key stands.
struct Named {
  bool given = false;  // the key stands in the block
  std::optional<std::string> text;
  JsonPlace place;
};

// An element's "before" and "record". A "before" of up to kGapBytes (what
// the export writes) is held until the record; a longer one is written as
// it is read wherever nothing of the element's own comes before its record,
// else refused.
struct Bytes {
  bool beforeGiven = false;    // "before" (not null) stands in the element
  bool beforeWritten = false;  // its bytes are written already
  std::string before;          // held while not written
  std::optional<std::string> record;
};

struct BlockState {
  Named kind;
  Named mode;
  Bytes bytes;
};

struct ItemState {
  std::optional<bool> marked;
  bool ended = true;
  bool fieldsRead = false;
  Bytes bytes;
};

struct FieldState {
  std::optional<FieldKind> kind;
  std::optional<FieldText> text;
  std::optional<FieldCodes> codes;
  std::vector<JsonPlace> codePlaces;  // where each code given stands
  Bytes bytes;
};

// One open object or array of the document.
struct Level {
  Frame frame;
  const Property* property = nullptr;  // of an object: the property whose value is read
  bool anyKey = false;
  bool gap = false;  // a gap element
};

// The document read against the schema (capture_schema.h): each value is
// checked against the property or element it stands for, then handed to
// what its slot does with it.
class CaptureDocument final : public JsonHandler {
 public:
  CaptureDocument(JsonReader& json, const CaptureBytesOut& out, const FittedFieldSink& fitted,
                  const EndedItemSink& ended)
      : json_(json), parts_(out, [this] { return forcedHead(); }), fitted_(fitted), ended_(ended) {}

  [[nodiscard]] const std::optional<std::string>& failure() const { return parts_.failure(); }

  bool beginObject() override {
    if (skip_ > 0) {
      ++skip_;
      return true;
    }
    if (levels_.empty()) {
      levels_.push_back({Frame::Top});
      return true;
    }
    if (!admit(ValueKind::Object)) return false;
    const Level& level = levels_.back();
    if (level.property == nullptr) return beginElement(*elementsOf(level.frame).element);
    if (level.property->slot == Slot::Damage) {
      skip_ = 1;
      return true;
    }
    finishBytes_ = {};
    levels_.push_back({*level.property->opens});
    return true;
  }

  bool beginArray() override {
    if (skip_ > 0) {
      ++skip_;
      return true;
    }
    if (!admit(ValueKind::Array)) return false;
    // No element of an array is an array: an array is a property's value.
    const Property& property = *levels_.back().property;
    if (property.slot == Slot::Damage) {
      skip_ = 1;
      return true;
    }
    if (property.slot == Slot::Codes) {
      field_.codes.emplace();
      field_.codePlaces.clear();
    }
    levels_.push_back({*property.opens});
    return true;
  }

  bool endObject() override {
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    const Level level = levels_.back();
    levels_.pop_back();
    if (level.gap) return true;
    switch (level.frame) {
      case Frame::Top: return endDocument();
      case Frame::Block: return writeHead();
      case Frame::Item: return endItem();
      case Frame::Field: return endField();
      default: return endFinish();
    }
  }

  bool endArray() override {
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    const Frame frame = levels_.back().frame;
    levels_.pop_back();
    if (frame == Frame::Fields) item_.fieldsRead = true;
    if (frame == Frame::Blocks) return parts_.blocksRead() || stopped();
    return true;
  }

  bool key(std::string_view key) override {
    if (skip_ > 0) return true;
    Level& level = levels_.back();
    const bool first = !level.anyKey;
    level.anyKey = true;
    if (level.gap) return refuse("\"gap\" stands alone in its element");
    level.property = propertyOf(level.frame, key);
    if (level.property == nullptr) {
      return refuse("unknown property " + quote(key) + std::string(ofWhat(level.frame)));
    }
    if (level.property->slot == Slot::Gap) {
      if (!first) return refuse("\"gap\" stands alone in its element");
      level.gap = true;
    }
    return true;
  }

  bool string(std::string& piece, bool last) override {
    if (skip_ > 0) return true;
    if (!stringOpen_) {
      if (!admit(ValueKind::String) || !startString()) return false;
      stringOpen_ = true;
    }
    if (!takeString(piece)) return false;
    if (!last) return true;
    stringOpen_ = false;
    return endString();
  }

  bool number(std::optional<std::int64_t> whole) override {
    if (skip_ > 0) return true;
    if (!admit(ValueKind::Number)) return false;
    if (levels_.back().property->slot != Slot::Version) return true;  // in "damage"
    if (!whole) {
      json_.fail("a whole number expected");
      return false;
    }
    if (*whole != kJsonFormatVersion) {
      return refuse("version " + std::to_string(*whole) + " is not known (only " +
                    std::to_string(kJsonFormatVersion) + ")");
    }
    versionSeen_ = true;
    return true;
  }

  bool boolean(bool value) override {
    if (skip_ > 0) return true;
    if (!admit(value ? ValueKind::True : ValueKind::False)) return false;
    const Slot slot = levels_.back().property->slot;
    if (slot == Slot::Marked) item_.marked = value;
    if (slot == Slot::Ended) item_.ended = value;
    return true;
  }

  bool null() override {
    if (skip_ > 0) return true;
    if (!admit(ValueKind::Null)) return false;
    const Level& level = levels_.back();
    if (level.property == nullptr) {
      if (!codeRoom()) return false;
      field_.codes->emplace_back();
      field_.codePlaces.emplace_back();
      return true;
    }
    switch (level.property->slot) {
      case Slot::BlockKind: block_.kind = Named{true, std::nullopt, json_.place()}; return true;
      case Slot::Mode: block_.mode = Named{true, std::nullopt, json_.place()}; return true;
      case Slot::Before: {
        Bytes& bytes = bytesOf(level.frame);
        bytes.before.clear();
        bytes.beforeGiven = false;
        return true;
      }
      case Slot::Record: bytesOf(level.frame).record.reset(); return true;
      default: return true;
    }
  }

 private:
  // The item being read, for a message: "item 2 of [telephone]", its
  // block named by its kind (or its mode) where the document gives one.
  [[nodiscard]] std::string itemPlace() const {
    std::string place = "item " + std::to_string(itemNumber_);
    if (block_.kind.text) {
      place += " of [" + shownText(*block_.kind.text) + "]";
    } else if (block_.mode.text) {
      place += " of the block of mode " + quote(*block_.mode.text);
    }
    return place;
  }

  static std::size_t charactersOf(std::string_view text) {
    std::size_t characters = 0;
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters;
  }

  // A refusal of what the reader stands at.
  bool refuse(std::string reason) {
    json_.fail(std::move(reason), json_.place());
    return false;
  }

  bool refuseAt(std::string reason, const JsonPlace& where) {
    json_.fail(std::move(reason), where);
    return false;
  }

  // Checks a value of `kind` against what stands there: the document, an
  // element of an array, or the value of a property; a block's own
  // property after its head was written is refused unless null.
  bool admit(ValueKind kind) {
    const auto refused = [&](std::string_view what, std::string_view expected) {
      return refuse(std::string(what) + " must be " + std::string(expected) + ", not " +
                    std::string(kindName(kind)));
    };
    if (levels_.empty()) return refused("the document", "an object");
    const Level& level = levels_.back();
    if (level.property == nullptr) {
      const Elements& elements = elementsOf(level.frame);
      return holds(elements.kinds, kind) || refused(elements.what, elements.expected);
    }
    const Property& property = *level.property;
    if (!holds(property.kinds, kind)) return refused(quote(property.name), property.expected);
    const bool ownOfBlock = property.slot == Slot::BlockKind || property.slot == Slot::Mode ||
                            property.slot == Slot::Before || property.slot == Slot::Record;
    if (level.frame == Frame::Block && ownOfBlock && kind != ValueKind::Null && parts_.headForced()) {
      return refuse("a block's " + quote(property.name) + " comes after more than " +
                    std::to_string(kHeldBytes) + " bytes of its items; put it before them");
    }
    return true;
  }

  bool beginElement(Frame frame) {
    switch (frame) {
      case Frame::Block:
        block_ = {};
        itemNumber_ = 0;
        parts_.beginBlock();
        break;
      case Frame::Item:
        item_ = {};
        itemText_.clear();
        ++itemNumber_;
        break;
      default: field_ = {}; break;
    }
    levels_.push_back({frame});
    return true;
  }

  Bytes& bytesOf(Frame frame) {
    switch (frame) {
      case Frame::Block: return block_.bytes;
      case Frame::Item: return item_.bytes;
      case Frame::Field: return field_.bytes;
      default: return finishBytes_;
    }
  }

  // The part that bytes of an element of `frame` go to.
  static CapturePart partOf(Frame frame) {
    switch (frame) {
      case Frame::Top:
      case Frame::Blocks:
      case Frame::Block: return CapturePart::Blocks;
      case Frame::Finish: return CapturePart::Finish;
      default: return CapturePart::Items;
    }
  }

  // --- Values ---

  // A byte string's bytes, in place.
  bool bytesOf(std::string& text) {
    return toBytes(text) || refuse("a byte string holds a character above U+00FF");
  }

  // Whether another code fits: every code gives at least one byte of the record.
  bool codeRoom() {
    if (field_.codes->size() < kMaxFieldBytes) return true;
    return refuse("the field has more than " + std::to_string(kMaxFieldBytes) +
                  " codes, more than a record holds");
  }

  // What a string is for, once it is admitted: its slot, or a code.
  bool startString() {
    const Level& level = levels_.back();
    stringFrame_ = level.frame;
    stringSlot_ = level.property ? std::optional<Slot>(level.property->slot) : std::nullopt;
    text_.clear();
    textCut_ = false;
    if (!stringSlot_) {
      stringPlace_ = json_.place();
      return codeRoom();
    }
    switch (*stringSlot_) {
      case Slot::BlockKind:
      case Slot::Mode: stringPlace_ = json_.place(); break;
      case Slot::Text: field_.text.emplace(); break;
      case Slot::Record: bytesOf(stringFrame_).record.emplace(); break;
      case Slot::Before: {
        Bytes& bytes = bytesOf(stringFrame_);
        bytes.before.clear();
        bytes.beforeGiven = true;
        bytes.beforeWritten = false;
        break;
      }
      default: break;
    }
    return true;
  }

  bool takeString(std::string& piece) {
    if (!stringSlot_) return keep(piece);
    switch (*stringSlot_) {
      case Slot::Format:
      case Slot::BlockKind:
      case Slot::FieldKind: return keep(piece);
      case Slot::Text: appendFieldText(*field_.text, piece); return true;
      case Slot::Mode:
        if (!bytesOf(piece)) return false;
        text_.append(piece, 0, kKeptBytes - std::min(kKeptBytes, text_.size()));
        return true;
      case Slot::Record: return bytesOf(piece) && record(piece);
      case Slot::Before: return bytesOf(piece) && before(piece);
      case Slot::Gap: return bytesOf(piece) && put(partOf(stringFrame_), piece);
      case Slot::After: return bytesOf(piece) && put(CapturePart::After, piece);
      default: return true;  // in "damage"
    }
  }

  bool endString() {
    if (!stringSlot_) {
      field_.codes->emplace_back(text_);
      field_.codePlaces.push_back(stringPlace_);
      return true;
    }
    switch (*stringSlot_) {
      case Slot::Format:
        if (textCut_ || text_ != kJsonFormatName) {
          return refuse("the format is not " + quote(kJsonFormatName));
        }
        formatSeen_ = true;
        return true;
      case Slot::BlockKind: block_.kind = Named{true, text_, stringPlace_}; return true;
      case Slot::Mode: block_.mode = Named{true, text_, stringPlace_}; return true;
      case Slot::FieldKind:
        field_.kind = textCut_ ? std::nullopt : fieldKindNamed(text_);
        if (!field_.kind) return refuse("unknown field kind " + quote(text_));
        return true;
      case Slot::Record: {
        const std::optional<std::string>& record = bytesOf(stringFrame_).record;
        if (record->empty() || record->front() != ':') return refuse("a record starts with ':'");
        return true;
      }
      default: return true;
    }
  }

  // Keeps the first kKeptBytes bytes of a string, whole characters: longer
  // than any name or code of the document, and than what shownText shows.
  bool keep(std::string_view piece) {
    if (textCut_) return true;
    const std::string_view kept = wholeCharacters(piece, kKeptBytes - text_.size());
    text_.append(kept);
    textCut_ = kept.size() < piece.size();
    return true;
  }

  bool before(std::string_view bytes) {
    Bytes& element = bytesOf(stringFrame_);
    if (!element.beforeWritten && element.before.size() + bytes.size() <= kGapBytes) {
      element.before.append(bytes);
      return true;
    }
    if (!element.beforeWritten) {
      // An item's bytes before its record are written as they come only
      // once its fields are; anywhere else nothing of the element's own
      // stands before its "before".
      if (stringFrame_ == Frame::Item && !item_.fieldsRead) {
        return refuse("an item's \"before\" of more than " + std::to_string(kGapBytes) +
                      " bytes stands before its \"fields\"; put it after them");
      }
      element.beforeWritten = true;
      if (!put(partOf(stringFrame_), element.before)) return false;
      element.before.clear();
    }
    return put(partOf(stringFrame_), bytes);
  }

  bool record(std::string_view bytes) {
    std::string& record = *bytesOf(stringFrame_).record;
    if (record.size() + bytes.size() > kLongestRecord) {
      return refuse("a record is longer than the " + std::to_string(kLongestRecord) +
                    " bytes of the longest record");
    }
    record.append(bytes);
    return true;
  }

  // --- The elements ---

  bool endDocument() {
    if (!formatSeen_ || !versionSeen_) return refuse("no \"format\" and \"version\"");
    return parts_.documentRead() || stopped();
  }

  // The block's head when its items would hold too much: written as far as
  // it is known, unless a "before" or "record" of it waits for its mode.
  bool forcedHead() {
    if (!block_.kind.given && !block_.mode.given && (block_.bytes.beforeGiven || block_.bytes.record)) {
      return refuse("a block's items of more than " + std::to_string(kHeldBytes) +
                    " bytes stand before its \"kind\" and \"mode\"; put those before them");
    }
    return writeHead();
  }

  // The block's head, once: its mode record, when it has one, with what
  // stands before it; then its items follow.
  bool writeHead() {
    if (parts_.isHeadWritten()) return true;
    return headRecord() && (parts_.headWritten() || stopped());
  }

  bool headRecord() {
    const Bytes& bytes = block_.bytes;
    const ModeCode mode = modeCodeOf(block_.kind.text, block_.mode.text, bytes.record.has_value());
    if (mode.refusal) {
      return refuseAt(*mode.refusal, mode.refusedMode ? block_.mode.place : block_.kind.place);
    }
    if (!mode.code) {
      if (bytes.record || bytes.beforeGiven) return refuse("a block with a record needs its mode");
      return true;  // the items before any mode record
    }
    modeRecord(*mode.code, headRecord_);
    return emit(CapturePart::Blocks, bytes, headRecord_);
  }

  bool endItem() {
    const ItemState& item = item_;
    if (!item.ended) {
      if (item.marked || item.bytes.beforeGiven || item.bytes.record) {
        return refuse("an item that has not ended has no mark and no record");
      }
      return true;
    }
    const bool marked = item.marked.value_or(false);
    if (item.bytes.record && recordMarked(*item.bytes.record) != marked) {
      return refuse("the item's mark differs from its record; remove \"record\" to have "
                    "build write a new one");
    }
    itemEndRecord(marked, record_);
    if (ended_) ended_(EndedItem{json_.place().line, block_.kind.text.value_or(""), itemPlace(), itemText_});
    return emit(CapturePart::Items, item.bytes, record_);
  }

  bool endField() {
    const FieldState& field = field_;
    if (!field.kind) return refuse("a field needs its \"kind\"");
    if (!field.text) return refuse("a field needs its \"text\"");
    const FieldText* text = &*field.text;
    FieldText fittedText;
    if (!field.codes) {
      // The characters past those kept are not fitted: they are more than
      // a record holds, which the encoder refuses.
      const FittedText fit = fitText(*field.kind, field.text->kept);
      if (fit.refusal) return refuse(itemPlace() + ": " + fit.refusal->reason);
      if (!fit.changes.empty()) {
        appendFieldText(fittedText, fit.text);
        fittedText.characters += field.text->characters - charactersOf(field.text->kept);
        text = &fittedText;
        if (fitted_) {
          fitted_(FittedField{json_.place().line, itemPlace(), *field.kind, field.text->kept, fit.text,
                              fit.changes.size()});
        }
      }
    }
    const std::optional<FieldRefusal> refusal =
        encoder_.encode(*field.kind, *text, field.codes ? &*field.codes : nullptr, data_);
    if (refusal && refusal->code) {
      return refuseAt(itemPlace() + ": " + refusal->reason, field.codePlaces[*refusal->code]);
    }
    if (refusal) return refuse(itemPlace() + ": " + refusal->reason);
    if (field.bytes.record && recordData(*field.bytes.record) != data_) {
      return refuse("the field's text differs from its record; remove \"record\" to have "
                    "build write a new one");
    }
    if (!field.codes) addItemText(itemText_, text->kept);
    fieldRecord(*field.kind, data_, record_);
    return emit(CapturePart::Items, field.bytes, record_);
  }

  bool endFinish() {
    transferEndRecord(record_);
    return emit(CapturePart::Finish, finishBytes_, record_) &&
           (parts_.finishRead() || stopped());
  }

  // A record, after its element's "before" (what of it is not written yet)
  // or, without one, CR LF when another record comes before it.
  bool emit(CapturePart part, const Bytes& bytes, std::string_view canonical) {
    const std::string_view record = bytes.record ? std::string_view(*bytes.record) : canonical;
    std::optional<std::string_view> before;
    if (bytes.beforeGiven) before = bytes.before;
    return parts_.record(part, before, record) || stopped();
  }

  bool put(CapturePart part, std::string_view bytes) { return parts_.put(part, bytes) || stopped(); }

  // What the parts refused, refused where the reader stands.
  bool stopped() {
    if (parts_.refusal()) refuse(*parts_.refusal());
    return false;
  }

  JsonReader& json_;
  CaptureParts parts_;

  std::vector<Level> levels_;  // innermost last
  int skip_ = 0;               // the depth inside "damage", whose values are skipped
  bool formatSeen_ = false;
  bool versionSeen_ = false;
  BlockState block_;
  ItemState item_;
  FieldState field_;
  Bytes finishBytes_;
  FieldEncoder encoder_;
  const FittedFieldSink& fitted_;
  const EndedItemSink& ended_;
  int itemNumber_ = 0;     // the item's number in its block, from 1
  std::string itemText_;   // the item's fields, as EndedItem::text
  std::vector<int> data_;  // a field's data
  std::string record_;     // a record build writes
  std::string headRecord_;  // a block's mode record, which may be written while record_ is

  // The string being read.
  bool stringOpen_ = false;
  Frame stringFrame_ = Frame::Top;
  std::optional<Slot> stringSlot_;  // none for a code
  JsonPlace stringPlace_;
  std::string text_;  // what is kept of it
  bool textCut_ = false;
};

}  // namespace

JsonBuildResult readJsonCapture(InputFile& file, const std::string& name,
                                const CaptureBytesOut& out, const FittedFieldSink& fitted,
                                const EndedItemSink& ended) {
  JsonReader json(file);
  CaptureDocument document(json, out, fitted, ended);
  (void)json.read(document);
  JsonBuildResult result;
  result.line = json.error() ? json.errorLine() : json.place().line;
  if (document.failure()) {
    result.failure = document.failure();
  } else if (json.readFailure()) {
    result.failure = describeFailure("reading", name, *json.readFailure());
  } else if (json.error()) {
    result.refusal = EncodeError{json.errorLine(), *json.error()};
  }
  return result;
}

}  // namespace velna::tools
