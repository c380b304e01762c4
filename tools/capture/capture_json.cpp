#include "capture/capture_json.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/text/shown_text.h"
#include "backup/field_records.h"
#include "backup/mode_records.h"
#include "capture/export_events.h"
#include "capture/export_json.h"
#include "capture/capture_parts.h"
#include "capture/json_reader.h"
#include "capture/output_files.h"
#include "link/link_protocol.h"
#include "link/wire.h"

namespace velna::tools {

namespace {

constexpr std::size_t kPieceSize = 64 * 1024;
constexpr std::size_t kMaxFieldBytes = 255;

std::optional<FieldKind> kindNamed(std::string_view name) {
  for (const FieldKind kind : {FieldKind::Kanji, FieldKind::Reading, FieldKind::SingleByte}) {
    if (jsonKindName(kind) == name) return kind;
  }
  return std::nullopt;
}

// The value of exactly `digits` hexadecimal digits (at most four); nullopt
// for any other text.
std::optional<int> hexCode(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

// The data values of a record as the backup read it: the tokens after the
// four header tokens, the last (its checksum) left out.
std::vector<int> recordData(std::string_view record) {
  std::vector<int> data;
  const std::size_t headerEnd = 1 + 4 * 2;
  if (record.size() < headerEnd + 2) return data;
  // As a code names them: the low eight bits, so that the token "-3" (-3)
  // reads as the code FD that its export gave.
  for (std::size_t at = headerEnd; at + 2 < record.size(); at += 2) {
    data.push_back(hexValue(record.substr(at, 2)) & 0xFF);
  }
  return data;
}

// A code of a field's "codes" and where it stands.
struct Code {
  std::string text;
  JsonPlace place;
};
using Codes = std::vector<std::optional<Code>>;

// A block's "kind" or "mode" (none, or null) and where its key stands.
struct Named {
  bool given = false;  // the key stands in the block
  std::optional<std::string> text;
  JsonPlace place;
};

// An element's "before" and "record". "before" is held up to kGapBytes
// (what the export writes); a longer one is written as it is read wherever
// nothing of the element's own comes before its record, else refused.
struct Bytes {
  bool beforeGiven = false;    // "before" (not null) stands in the element
  bool beforeWritten = false;  // its bytes are written already
  std::string before;          // held while not written
  std::optional<std::string> record;
};

// A field's "text": its first kKeptCharacters characters, and how many it has.
// One more than a record holds, so that encoding them tells every refusal of
// a text that could fit.
constexpr std::size_t kKeptCharacters = kMaxFieldBytes + 1;
struct FieldText {
  std::string kept;
  std::size_t characters = 0;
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
  std::optional<Codes> codes;
  Bytes bytes;
};

// Where a value stands.
enum class Frame { Top, Blocks, Block, Items, Item, Fields, Field, Codes, Finish };

// The property a value belongs to.
enum class Member {
  None, Format, Version, Blocks, Damage, Finish, After,
  Kind, Mode, Before, Record, Items, Fields, Marked, Ended, Text, Codes, Gap
};

struct MemberName {
  std::string_view name;
  Member member;
};
constexpr std::array<MemberName, 17> kMemberNames = {{
    {"format", Member::Format}, {"version", Member::Version}, {"blocks", Member::Blocks},
    {"damage", Member::Damage}, {"finish", Member::Finish},   {"after", Member::After},
    {"kind", Member::Kind},     {"mode", Member::Mode},       {"before", Member::Before},
    {"record", Member::Record}, {"items", Member::Items},     {"fields", Member::Fields},
    {"marked", Member::Marked}, {"ended", Member::Ended},     {"text", Member::Text},
    {"codes", Member::Codes},   {"gap", Member::Gap},
}};

std::string_view nameOf(Member member) {
  for (const MemberName& entry : kMemberNames) {
    if (entry.member == member) return entry.name;
  }
  return {};
}

// The properties each object may have ("gap" apart).
bool allowed(Frame frame, Member member) {
  switch (frame) {
    case Frame::Top:
      return member == Member::Format || member == Member::Version || member == Member::Blocks ||
             member == Member::Damage || member == Member::Finish || member == Member::After;
    case Frame::Block:
      return member == Member::Kind || member == Member::Mode || member == Member::Before ||
             member == Member::Record || member == Member::Items;
    case Frame::Item:
      return member == Member::Fields || member == Member::Marked || member == Member::Ended ||
             member == Member::Before || member == Member::Record;
    case Frame::Field:
      return member == Member::Kind || member == Member::Text || member == Member::Codes ||
             member == Member::Before || member == Member::Record;
    case Frame::Finish: return member == Member::Before || member == Member::Record;
    default: return false;
  }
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

// The kinds of JSON values, for a refusal of one of the wrong kind.
enum class Type { Object, Array, String, Number, True, False, Null };

std::string_view typeName(Type type) {
  switch (type) {
    case Type::Object: return "an object";
    case Type::Array: return "an array";
    case Type::String: return "a string";
    case Type::Number: return "a number";
    case Type::True: return "true";
    case Type::False: return "false";
    case Type::Null: return "null";
  }
  return "";
}

constexpr unsigned bit(Type type) { return 1u << static_cast<unsigned>(type); }

// What a property's value must be, as a refusal says it, and the kinds it
// may be (bits of Type).
struct Expected {
  std::string_view text;
  unsigned types = 0;
};

Expected expectedOf(Frame frame, Member member) {
  constexpr unsigned kString = bit(Type::String);
  constexpr unsigned kStringOrNull = bit(Type::String) | bit(Type::Null);
  switch (member) {
    case Member::Format:
    case Member::After:
    case Member::Text:
    case Member::Gap: return {"a string", kString};
    case Member::Kind: return frame == Frame::Block ? Expected{"a string or null", kStringOrNull}
                                                    : Expected{"a string", kString};
    case Member::Mode:
    case Member::Before:
    case Member::Record: return {"a string or null", kStringOrNull};
    case Member::Version: return {"a whole number", bit(Type::Number)};
    case Member::Blocks:
    case Member::Items:
    case Member::Fields:
    case Member::Codes: return {"an array", bit(Type::Array)};
    case Member::Finish: return {"an object", bit(Type::Object)};
    case Member::Marked:
    case Member::Ended: return {"true or false", bit(Type::True) | bit(Type::False)};
    case Member::Damage: return {"anything", ~0u};
    case Member::None: break;
  }
  return {};
}

// What a string being read is for.
enum class Use { Format, After, BlockKind, Mode, Before, Record, FieldKind, Text, Code, Gap, Ignored };

// One level of the document being read.
struct Level {
  Frame frame;
  Member member = Member::None;  // the property whose value is read
  bool anyKey = false;
  bool gap = false;  // a gap element
};

class CaptureDocument final : public JsonHandler {
 public:
  CaptureDocument(JsonReader& json, const CaptureBytesOut& out)
      : json_(json), parts_(out, [this] { return forcedHead(); }) {}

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
    switch (levels_.back().frame) {
      case Frame::Blocks:
        block_ = {};
        parts_.beginBlock();
        levels_.push_back({Frame::Block});
        return true;
      case Frame::Items:
        item_ = {};
        levels_.push_back({Frame::Item});
        return true;
      case Frame::Fields:
        field_ = {};
        levels_.push_back({Frame::Field});
        return true;
      default: break;
    }
    if (!valueOf(Type::Object)) return false;
    if (member() == Member::Damage) {
      skip_ = 1;
      return true;
    }
    finishBytes_ = {};
    levels_.push_back({Frame::Finish});
    return true;
  }

  bool beginArray() override {
    if (skip_ > 0) {
      ++skip_;
      return true;
    }
    if (!valueOf(Type::Array)) return false;
    switch (member()) {
      case Member::Damage: skip_ = 1; return true;
      case Member::Blocks: levels_.push_back({Frame::Blocks}); return true;
      case Member::Items: levels_.push_back({Frame::Items}); return true;
      case Member::Fields: levels_.push_back({Frame::Fields}); return true;
      default:
        field_.codes.emplace();
        levels_.push_back({Frame::Codes});
        return true;
    }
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
      case Frame::Block: return endBlock();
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

  bool key(std::string_view key, bool cut) override {
    if (skip_ > 0) return true;
    Level& level = levels_.back();
    const bool first = !level.anyKey;
    level.anyKey = true;
    if (level.gap) return refuse("\"gap\" stands alone in its element");
    level.member = Member::None;
    for (const MemberName& entry : kMemberNames) {
      if (!cut && entry.name == key) level.member = entry.member;
    }
    const bool element = level.frame == Frame::Block || level.frame == Frame::Item ||
                         level.frame == Frame::Field;
    if (level.member == Member::Gap && element) {
      if (!first) return refuse("\"gap\" stands alone in its element");
      level.gap = true;
      return true;
    }
    if (!allowed(level.frame, level.member)) {
      return refuse("unknown property " + quote(key) + std::string(ofWhat(level.frame)));
    }
    return true;
  }

  bool string(std::string_view piece, bool last) override {
    if (skip_ > 0) return true;
    if (!stringOpen_) {
      if (!valueOf(Type::String) || !startString()) return false;
      stringOpen_ = true;
    }
    if (!takeString(piece)) return false;
    if (!last) return true;
    stringOpen_ = false;
    return endString();
  }

  bool number(std::optional<std::int64_t> whole) override {
    if (skip_ > 0) return true;
    if (!valueOf(Type::Number)) return false;
    if (member() == Member::Damage) return true;
    // "version": the only number read.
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
    if (!valueOf(value ? Type::True : Type::False)) return false;
    if (member() == Member::Marked) item_.marked = value;
    if (member() == Member::Ended) item_.ended = value;
    return true;
  }

  bool null() override {
    if (skip_ > 0) return true;
    if (!valueOf(Type::Null)) return false;
    const Frame frame = levels_.back().frame;
    if (frame == Frame::Codes) {
      if (!codeRoom()) return false;
      field_.codes->emplace_back();
      return true;
    }
    switch (member()) {
      case Member::Kind:  // a block's
        block_.kind = Named{true, std::nullopt, json_.place()};
        return true;
      case Member::Mode: block_.mode = Named{true, std::nullopt, json_.place()}; return true;
      case Member::Before: {
        Bytes& bytes = bytesOf(frame);
        bytes.before.clear();
        bytes.beforeGiven = false;
        return true;
      }
      case Member::Record: bytesOf(frame).record.reset(); return true;
      default: return true;
    }
  }

 private:
  // Text from the document (or a name to compare it with) in a refusal.
  static std::string quote(std::string_view text) { return "\"" + shownText(text) + "\""; }

  // A refusal of what the reader stands at.
  bool refuse(std::string reason) {
    json_.fail(std::move(reason), json_.place());
    return false;
  }

  bool refuseAt(std::string reason, const JsonPlace& where) {
    json_.fail(std::move(reason), where);
    return false;
  }

  [[nodiscard]] Member member() const { return levels_.back().member; }

  // Checks a value's kind where it stands; a block's own property after its
  // head was written is refused unless null.
  bool valueOf(Type type) {
    if (levels_.empty()) {
      return refuse("the document must be an object, not " + std::string(typeName(type)));
    }
    const Level& level = levels_.back();
    switch (level.frame) {
      case Frame::Blocks: return refuse("a block must be an object, not " + std::string(typeName(type)));
      case Frame::Items: return refuse("an item must be an object, not " + std::string(typeName(type)));
      case Frame::Fields: return refuse("a field must be an object, not " + std::string(typeName(type)));
      case Frame::Codes:
        if (type == Type::String || type == Type::Null) return true;
        return refuse("a code must be a string or null, not " + std::string(typeName(type)));
      default: break;
    }
    const Expected expected = expectedOf(level.frame, level.member);
    if ((expected.types & bit(type)) != 0) {
      if (level.frame == Frame::Block && parts_.headForced() && type != Type::Null &&
          (level.member == Member::Kind || level.member == Member::Mode ||
           level.member == Member::Before || level.member == Member::Record)) {
        return refuse("a block's " + quote(nameOf(level.member)) + " comes after more than " +
                      std::to_string(kHeldBytes) + " bytes of its items; put it before them");
      }
      return true;
    }
    return refuse(quote(nameOf(level.member)) + " must be " + std::string(expected.text) + ", not " +
                  std::string(typeName(type)));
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

  // --- Strings ---

  bool startString() {
    const Level& level = levels_.back();
    use_ = Use::Ignored;
    stringPlace_ = json_.place();
    kept_.clear();
    if (level.frame == Frame::Codes) {
      if (!codeRoom()) return false;
      use_ = Use::Code;
      return true;
    }
    if (level.gap) {
      use_ = Use::Gap;
      stringPart_ = partOf(level.frame);
      return true;
    }
    switch (level.member) {
      case Member::Format: use_ = Use::Format; break;
      case Member::After: use_ = Use::After; break;
      case Member::Kind: use_ = level.frame == Frame::Block ? Use::BlockKind : Use::FieldKind; break;
      case Member::Mode:
        use_ = Use::Mode;
        block_.mode = Named{true, std::string(), stringPlace_};
        break;
      case Member::Text:
        use_ = Use::Text;
        field_.text.emplace();
        break;
      case Member::Before: {
        use_ = Use::Before;
        bytes_ = &bytesOf(level.frame);
        bytes_->before.clear();
        bytes_->beforeGiven = true;
        stringPart_ = partOf(level.frame);
        // An item's bytes before its record are written as they come only
        // once its fields are; anywhere else nothing of the element's own
        // stands before its "before".
        writable_ = level.frame != Frame::Item || item_.fieldsRead;
        break;
      }
      case Member::Record:
        use_ = Use::Record;
        bytes_ = &bytesOf(level.frame);
        bytes_->record.emplace();
        break;
      default: break;
    }
    return true;
  }

  bool takeString(std::string_view piece) {
    switch (use_) {
      case Use::Format:
      case Use::BlockKind:
      case Use::FieldKind:
      case Use::Code: kept_.append(piece); return true;
      case Use::Text: {
        FieldText& text = *field_.text;
        while (!piece.empty() && text.characters < kKeptCharacters) {
          const std::size_t length = std::max<std::size_t>(utf8Length(piece), 1);
          text.kept += piece.substr(0, length);
          ++text.characters;
          piece.remove_prefix(length);
        }
        // Past those kept, the characters are counted: every byte that
        // starts one.
        for (const char c : piece) text.characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return true;
      }
      case Use::Mode: {
        if (!bytesOf(piece, scratch_)) return false;
        std::string& mode = *block_.mode.text;
        mode.append(scratch_, 0, kKeptBytes - std::min(kKeptBytes, mode.size()));
        return true;
      }
      case Use::Record:
        return eachByte(piece, [&](char byte) {
          if (bytes_->record->size() == kLongestRecord) {
            return refuse("a record is longer than the " + std::to_string(kLongestRecord) +
                          " bytes of the longest record");
          }
          *bytes_->record += byte;
          return true;
        });
      case Use::Before: return bytesOf(piece, scratch_) && before(scratch_);
      case Use::Gap: return bytesOf(piece, scratch_) && put(stringPart_, scratch_);
      case Use::After: return bytesOf(piece, scratch_) && put(CapturePart::After, scratch_);
      case Use::Ignored: return true;
    }
    return true;
  }

  bool endString() {
    switch (use_) {
      case Use::Format:
        if (kept_.cut() || kept_.text() != kJsonFormatName) {
          return refuse("the format is not " + quote(kJsonFormatName));
        }
        formatSeen_ = true;
        return true;
      case Use::BlockKind: block_.kind = Named{true, kept_.text(), stringPlace_}; return true;
      case Use::FieldKind:
        field_.kind = kindNamed(kept_.cut() ? std::string_view() : std::string_view(kept_.text()));
        if (!field_.kind) return refuse("unknown field kind " + quote(kept_.text()));
        return true;
      case Use::Code:
        field_.codes->emplace_back(Code{kept_.text(), stringPlace_});
        return true;
      case Use::Record:
        if (bytes_->record->empty() || bytes_->record->front() != wire::kRecordStart) {
          return refuse("a record starts with ':'");
        }
        return true;
      case Use::Before:
        // What is left of a "before" written as it came goes out before its record.
        return true;
      default: return true;
    }
  }

  // Whether another code fits: every code gives at least one byte of the record.
  bool codeRoom() {
    if (field_.codes->size() < kMaxFieldBytes) return true;
    return refuse("the field has more than " + std::to_string(kMaxFieldBytes) +
                  " codes, more than a record holds");
  }

  // Each character of a byte string (U+0000 to U+00FF) as its byte, handed
  // to `take`, which returns false to stop.
  template <typename Take>
  bool eachByte(std::string_view piece, Take take) {
    for (std::size_t at = 0; at < piece.size();) {
      const auto lead = static_cast<unsigned char>(piece[at]);
      if (lead < 0x80) {
        if (!take(static_cast<char>(lead))) return false;
        ++at;
        continue;
      }
      const std::size_t length = std::max<std::size_t>(utf8Length(piece.substr(at)), 1);
      const char32_t value = codePoint(piece.substr(at, length));
      if (value > 0xFF) return refuse("a byte string holds a character above U+00FF");
      if (!take(static_cast<char>(value))) return false;
      at += length;
    }
    return true;
  }

  // The bytes of a piece of a byte string, in `bytes` (replacing what it
  // held): each character (U+0000 to U+00FF) as its byte.
  bool bytesOf(std::string_view piece, std::string& bytes) {
    bytes.clear();
    while (!piece.empty()) {
      std::size_t plain = 0;
      while (plain < piece.size() && static_cast<unsigned char>(piece[plain]) < 0x80) ++plain;
      bytes.append(piece.substr(0, plain));
      piece.remove_prefix(plain);
      if (piece.empty()) break;
      // U+0080 to U+00FF are C2 or C3 and one byte more in UTF-8.
      const auto lead = static_cast<unsigned char>(piece[0]);
      if ((lead != 0xC2 && lead != 0xC3) || piece.size() < 2) {
        return refuse("a byte string holds a character above U+00FF");
      }
      bytes += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(piece[1]) & 0x3F));
      piece.remove_prefix(2);
    }
    return true;
  }

  // Bytes of "before": held up to kGapBytes; past that written as they come
  // where that may be, else refused.
  bool before(std::string_view more) {
    Bytes& bytes = *bytes_;
    while (!more.empty()) {
      if (!bytes.beforeWritten && bytes.before.size() == kGapBytes) {
        if (!writable_) {
          return refuse("an item's \"before\" of more than " + std::to_string(kGapBytes) +
                        " bytes stands before its \"fields\"; put it after them");
        }
        if (!put(stringPart_, bytes.before)) return false;
        bytes.before.clear();
        bytes.beforeWritten = true;
      }
      const std::size_t room = (bytes.beforeWritten ? kPieceSize : kGapBytes) - bytes.before.size();
      const std::size_t taken = std::min(room, more.size());
      bytes.before.append(more.substr(0, taken));
      more.remove_prefix(taken);
      if (bytes.beforeWritten && bytes.before.size() == kPieceSize) {
        if (!put(stringPart_, bytes.before)) return false;
        bytes.before.clear();
      }
    }
    return true;
  }

  // --- The elements ---

  bool endDocument() {
    if (!formatSeen_ || !versionSeen_) return refuse("no \"format\" and \"version\"");
    return parts_.documentRead() || stopped();
  }

  bool endBlock() { return writeHead(); }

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
    const Named& kind = block_.kind;
    Named mode = block_.mode;
    const Bytes& bytes = block_.bytes;
    if (kind.text) {
      const ModeRow* row = modeRowNamed(*kind.text);
      if (!row) return refuseAt("unknown block kind " + quote(*kind.text), kind.place);
      const std::string code(row->code);
      if (mode.text && *mode.text != code) {
        return refuseAt("block kind " + quote(*kind.text) + " has the mode " + quote(code) +
                            ", not " + quote(*mode.text),
                        mode.place);
      }
      mode.text = code;
    }
    if (!mode.text) {
      if (bytes.record || bytes.beforeGiven) return refuse("a block with a record needs its mode");
      return true;  // the items before any mode record
    }
    const int value = hexValue(*mode.text);
    if (!bytes.record && (value < 0 || value > 0xFF || *mode.text != hexToken(value))) {
      return refuseAt("the mode " + quote(*mode.text) + " is not two hexadecimal digits", mode.place);
    }
    return emit(CapturePart::Blocks, bytes,
                buildRecord(wire::kPlainAttribute, wire::kTypeModeValue, {value}));
  }

  bool endItem() {
    ItemState& item = item_;
    if (!item.ended) {
      if (item.marked || item.bytes.beforeGiven || item.bytes.record) {
        return refuse("an item that has not ended has no mark and no record");
      }
      return true;
    }
    const bool isMarked = item.marked.value_or(false);
    if (item.bytes.record) {
      const std::string_view record(*item.bytes.record);
      const int attribute = record.size() >= 5 ? hexValue(record.substr(3, 2)) : 0;
      const bool recordMarked =
          attribute >= wire::kMarkedAttributeFirst && attribute <= wire::kMarkedAttributeLast;
      if (recordMarked != isMarked) {
        return refuse("the item's mark differs from its record; remove \"record\" to have "
                      "build write a new one");
      }
    }
    return emit(CapturePart::Items, item.bytes,
                buildRecord(isMarked ? wire::kMarkedAttributeFirst : wire::kPlainAttribute,
                            wire::kTypeItemEndValue, {}));
  }

  bool endField() {
    FieldState& field = field_;
    if (!field.kind) return refuse("a field needs its \"kind\"");
    if (!field.text) return refuse("a field needs its \"text\"");
    std::vector<int> data;
    if (!encode(*field.kind, *field.text, field.codes, data)) return false;
    if (field.bytes.record && recordData(*field.bytes.record) != data) {
      return refuse("the field's text differs from its record; remove \"record\" to have "
                    "build write a new one");
    }
    return emit(CapturePart::Items, field.bytes, buildRecord(firstAttributeOf(*field.kind), 0x00, data));
  }

  bool encode(FieldKind kind, const FieldText& fieldText, const std::optional<Codes>& codes,
              std::vector<int>& data) {
    const bool pairs = kind == FieldKind::Kanji;
    std::string_view text = fieldText.kept;
    std::size_t index = 0;
    while (!text.empty()) {
      const std::size_t length = utf8Length(text);
      const std::string_view character = text.substr(0, length);
      text.remove_prefix(length);
      if (codes && index >= codes->size()) {
        return refuse("the field has more characters than codes");
      }
      if (codes && (*codes)[index]) {
        const Code& code = *(*codes)[index];
        const std::optional<int> value = hexCode(code.text, pairs ? 4 : 2);
        if (!value) {
          return refuseAt("code " + quote(code.text) + " is not " + (pairs ? "four" : "two") +
                              " hexadecimal digits",
                          code.place);
        }
        if (pairs) data.push_back(*value >> 8);
        data.push_back(*value & 0xFF);
      } else if (pairs) {
        const std::optional<std::array<int, 2>> pair = doubleByteCodeOf(character);
        if (!pair) return refuse("character " + quote(character) + " has no organizer code");
        data.insert(data.end(), pair->begin(), pair->end());
      } else {
        const std::optional<int> code = singleByteCodeOf(character);
        if (!code) {
          return refuse("character " + quote(character) +
                        " has no organizer code in a single-byte field");
        }
        data.push_back(*code);
      }
      ++index;
    }
    if (codes && index != codes->size()) return refuse("the field has more codes than characters");
    // The characters past those kept give a byte each, a pair two.
    const std::size_t needed = data.size() + (fieldText.characters - index) * (pairs ? 2 : 1);
    if (needed > kMaxFieldBytes) {
      return refuse("the field needs " + std::to_string(needed) + " bytes, at most " +
                    std::to_string(kMaxFieldBytes) + " fit in a record");
    }
    return true;
  }

  bool endFinish() {
    return emit(CapturePart::Finish, finishBytes_,
                buildRecord(wire::kPlainAttribute, wire::kTypeTransferEndValue, {})) &&
           (parts_.finishRead() || stopped());
  }

  // A record, after its element's "before" (what of it is not written yet)
  // or, without one, CR LF when another record comes before it.
  bool emit(CapturePart part, const Bytes& bytes, const std::string& canonical) {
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


  // The string being read.
  bool stringOpen_ = false;
  Use use_ = Use::Ignored;
  JsonPlace stringPlace_;
  KeptText kept_;
  Bytes* bytes_ = nullptr;
  CapturePart stringPart_ = CapturePart::Blocks;
  bool writable_ = true;
  std::string scratch_;
};

}  // namespace

JsonBuildResult readJsonCapture(InputFile& file, const std::string& name,
                                const CaptureBytesOut& out) {
  JsonReader json(file);
  CaptureDocument document(json, out);
  (void)json.read(document);
  JsonBuildResult result;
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
