#include "capture/capture_json.h"

#include <array>
#include <vector>

#include "base/text/shown_text.h"
#include "backup/field_records.h"
#include "backup/mode_records.h"
#include "capture/export_events.h"
#include "capture/export_json.h"
#include "capture/json_reader.h"
#include "capture/output_files.h"
#include "common/mode_table.h"
#include "link/link_protocol.h"
#include "link/wire.h"

namespace velna::tools {

namespace {

constexpr std::string_view kSeparator = "\r\n";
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

class Walker {
 public:
  Walker(JsonReader& json, const CaptureBytesOut& out) : json_(json), out_(out) {}

  void document() {
    if (!json_.beginObject()) return;
    std::string key;
    bool formatSeen = false;
    bool versionSeen = false;
    int stage = 0;  // 1 after blocks, 2 after finish, 3 after after
    while (json_.nextKey(key)) {
      if (key == "format") {
        std::string format;
        if (!json_.readString(format)) return;
        if (format != kJsonFormatName) return refuse("the format is not " + quote(kJsonFormatName));
        formatSeen = true;
        continue;
      }
      if (key == "version") {
        std::int64_t version = 0;
        if (!json_.readInteger(version)) return;
        if (version != kJsonFormatVersion) {
          return refuse("version " + std::to_string(version) + " is not known (only " +
                        std::to_string(kJsonFormatVersion) + ")");
        }
        versionSeen = true;
        continue;
      }
      if (!formatSeen || !versionSeen) return refuse("\"format\" and \"version\" come first");
      if (key == "damage") {
        if (!json_.skipValue()) return;
      } else if (key == "blocks" && stage < 1) {
        stage = 1;
        if (!json_.beginArray()) return;
        while (json_.nextElement()) {
          if (!block()) return;
        }
      } else if (key == "finish" && stage < 2) {
        stage = 2;
        if (!finish()) return;
      } else if (key == "after" && stage < 3) {
        stage = 3;
        if (!after()) return;
      } else if (key == "blocks" || key == "finish" || key == "after") {
        return refuse(quote(key) + " out of order: blocks, finish and after come in that order");
      } else {
        return refuse("unknown property " + quote(key));
      }
    }
    if (json_.error()) return;
    if (!formatSeen || !versionSeen) return refuse("no \"format\" and \"version\"");
    if (!json_.atEnd()) refuse("something follows the document");
  }

  [[nodiscard]] bool failed() const { return json_.error().has_value() || failure_.has_value(); }
  [[nodiscard]] const std::optional<std::string>& failure() const { return failure_; }

 private:
  // Text from the document (or a name to compare it with) in a refusal.
  static std::string quote(std::string_view text) { return "\"" + shownText(text) + "\""; }

  // A refusal of what the reader stands at.
  void refuse(std::string reason) { json_.fail(std::move(reason), json_.place()); }

  bool put(std::string_view bytes) {
    if (failure_) return false;
    failure_ = out_(bytes);
    return !failure_;
  }

  // A string whose characters are bytes (U+0000 to U+00FF), each handed to
  // `take`, which returns false to stop.
  template <typename Take>
  bool byteString(Take take) {
    return json_.readString([&](char32_t value) {
      if (value > 0xFF) {
        refuse("a byte string holds a character above U+00FF");
        return false;
      }
      return take(static_cast<char>(value));
    });
  }

  // A byte string of at most `longest` bytes kept; the rest is dropped.
  bool byteString(std::string& bytes, std::size_t longest) {
    bytes.clear();
    return byteString([&](char byte) {
      if (bytes.size() < longest) bytes += byte;
      return true;
    });
  }

  bool optionalByteString(std::optional<std::string>& bytes) {
    if (json_.peek() == JsonReader::Kind::Null) {
      bytes.reset();
      return json_.readNull();
    }
    bytes.emplace();
    return byteString(*bytes, kKeptBytes);
  }

  // A byte string written as it is read, in pieces.
  bool writtenByteString() {
    std::string piece;
    const bool read = byteString([&](char byte) {
      piece += byte;
      if (piece.size() < kPieceSize) return true;
      const bool ok = put(piece);
      piece.clear();
      return ok;
    });
    return read && put(piece);
  }

  // "before": held, or written once it passes kGapBytes when `writable`.
  bool before(Bytes& bytes, bool writable) {
    bytes.before.clear();
    bytes.beforeGiven = false;
    if (json_.peek() == JsonReader::Kind::Null) return json_.readNull();
    bytes.beforeGiven = true;
    return byteString([&](char byte) {
      if (!bytes.beforeWritten && bytes.before.size() == kGapBytes) {
        if (!writable) {
          refuse("an item's \"before\" of more than " + std::to_string(kGapBytes) +
                 " bytes stands before its \"fields\"; put it after them");
          return false;
        }
        if (!put(bytes.before)) return false;
        bytes.before.clear();
        bytes.beforeWritten = true;
      }
      bytes.before += byte;
      if (bytes.beforeWritten && bytes.before.size() == kPieceSize) {
        if (!put(bytes.before)) return false;
        bytes.before.clear();
      }
      return true;
    });
  }

  // "before" or "record" of an element; false for any other key. A
  // "before" past kGapBytes is written at once when `writable`.
  bool recordKey(const std::string& key, Bytes& bytes, bool& ok, bool writable = true) {
    if (key == "before") {
      ok = before(bytes, writable);
    } else if (key == "record") {
      bytes.record.reset();
      if (json_.peek() == JsonReader::Kind::Null) {
        ok = json_.readNull();
        return true;
      }
      bytes.record.emplace();
      ok = byteString([&](char byte) {
        if (bytes.record->size() == kLongestRecord) {
          refuse("a record is longer than the " + std::to_string(kLongestRecord) +
                 " bytes of the longest record");
          return false;
        }
        *bytes.record += byte;
        return true;
      });
      if (ok && (bytes.record->empty() || bytes.record->front() != wire::kRecordStart)) {
        refuse("a record starts with ':'");
        ok = false;
      }
    } else {
      return false;
    }
    return true;
  }

  bool emit(const Bytes& bytes, const std::string& canonical) {
    const std::string_view separator = bytes.beforeGiven ? std::string_view(bytes.before)
                                       : wroteRecord_ ? kSeparator
                                                      : std::string_view();
    wroteRecord_ = true;
    return put(separator) && put(bytes.record ? *bytes.record : canonical);
  }

  // A gap element, {"gap": "..."}, whose key `first` says was the first of
  // its object: its bytes are written where it stands.
  bool gap(bool first) {
    if (!first) return refuseBool("\"gap\" stands alone in its element");
    if (!writtenByteString()) return false;
    std::string key;
    if (json_.nextKey(key)) return refuseBool("\"gap\" stands alone in its element");
    return !json_.error();
  }

  bool block() {
    if (!json_.beginObject()) return false;
    std::string key;
    Named kind;
    Named mode;
    Bytes bytes;
    bool opened = false;
    bool first = true;
    while (json_.nextKey(key)) {
      bool ok = true;
      if (key == "gap") return gap(first);
      first = false;
      if (opened) return refuseBool("a block's " + quote(key) + " comes before its items");
      if (key == "kind") {
        kind.place = json_.place();
        if (json_.peek() == JsonReader::Kind::Null) {
          ok = json_.readNull();
        } else {
          kind.text.emplace();
          ok = json_.readString(*kind.text);
        }
      } else if (key == "mode") {
        mode.place = json_.place();
        ok = optionalByteString(mode.text);
      } else if (recordKey(key, bytes, ok)) {
      } else if (key == "items") {
        if (!openBlock(kind, mode, bytes)) return false;
        opened = true;
        if (!json_.beginArray()) return false;
        while (json_.nextElement()) {
          if (!item()) return false;
        }
        ok = !json_.error();
      } else {
        return refuseBool("unknown property " + quote(key) + " of a block");
      }
      if (!ok) return false;
    }
    if (json_.error()) return false;
    return opened || openBlock(kind, mode, bytes);
  }

  bool refuseBool(std::string reason) {
    refuse(std::move(reason));
    return false;
  }

  bool refuseAt(std::string reason, const JsonPlace& where) {
    json_.fail(std::move(reason), where);
    return false;
  }

  bool openBlock(const Named& kind, Named mode, const Bytes& bytes) {
    if (kind.text) {
      const ModeEntry* entry = nullptr;
      for (const ModeEntry& candidate : kModeTable) {
        if (candidate.name == *kind.text) entry = &candidate;
      }
      if (!entry) return refuseAt("unknown block kind " + quote(*kind.text), kind.place);
      const std::string code(modeCodeOf(entry->mode));
      if (mode.text && *mode.text != code) {
        return refuseAt("block kind " + quote(*kind.text) + " has the mode " + quote(code) +
                            ", not " + quote(*mode.text),
                        mode.place);
      }
      mode.text = code;
    }
    if (!mode.text) {
      if (bytes.record || bytes.beforeGiven) return refuseBool("a block with a record needs its mode");
      return true;  // the items before any mode record
    }
    const int value = hexValue(*mode.text);
    if (!bytes.record && (value < 0 || value > 0xFF || *mode.text != hexToken(value))) {
      return refuseAt("the mode " + quote(*mode.text) + " is not two hexadecimal digits", mode.place);
    }
    return emit(bytes, buildRecord(wire::kPlainAttribute, wire::kTypeModeValue, {value}));
  }

  bool item() {
    if (!json_.beginObject()) return false;
    std::string key;
    std::optional<bool> marked;
    bool ended = true;
    Bytes bytes;
    bool first = true;
    bool fieldsRead = false;
    while (json_.nextKey(key)) {
      bool ok = true;
      if (key == "gap") return gap(first);
      first = false;
      if (key == "fields") {
        // A "before" held until now belongs after the fields' records.
        if (!json_.beginArray()) return false;
        while (json_.nextElement()) {
          if (!field()) return false;
        }
        ok = !json_.error();
        fieldsRead = true;
      } else if (key == "marked") {
        marked.emplace();
        ok = json_.readBoolean(*marked);
      } else if (key == "ended") {
        ok = json_.readBoolean(ended);
      } else if (recordKey(key, bytes, ok, fieldsRead)) {
      } else {
        return refuseBool("unknown property " + quote(key) + " of an item");
      }
      if (!ok) return false;
    }
    if (json_.error()) return false;
    if (!ended) {
      if (marked || bytes.beforeGiven || bytes.record) {
        return refuseBool("an item that has not ended has no mark and no record");
      }
      return true;
    }
    const bool isMarked = marked.value_or(false);
    if (bytes.record) {
      const std::string_view record(*bytes.record);
      const int attribute = record.size() >= 5 ? hexValue(record.substr(3, 2)) : 0;
      const bool recordMarked =
          attribute >= wire::kMarkedAttributeFirst && attribute <= wire::kMarkedAttributeLast;
      if (recordMarked != isMarked) {
        return refuseBool("the item's mark differs from its record; remove \"record\" to have "
                          "build write a new one");
      }
    }
    return emit(bytes, buildRecord(isMarked ? wire::kMarkedAttributeFirst : wire::kPlainAttribute,
                                    wire::kTypeItemEndValue, {}));
  }

  bool field() {
    if (!json_.beginObject()) return false;
    std::string key;
    std::optional<FieldKind> kind;
    std::optional<FieldText> text;
    std::optional<Codes> codes;
    Bytes bytes;
    bool first = true;
    while (json_.nextKey(key)) {
      bool ok = true;
      if (key == "gap") return gap(first);
      first = false;
      if (key == "kind") {
        std::string name;
        ok = json_.readString(name);
        kind = kindNamed(name);
        if (ok && !kind) return refuseBool("unknown field kind " + quote(name));
      } else if (key == "text") {
        text.emplace();
        ok = json_.readString([&](char32_t value) {
          if (++text->characters <= kKeptCharacters) appendUtf8(text->kept, value);
          return true;
        });
      } else if (key == "codes") {
        codes.emplace();
        if (!json_.beginArray()) return false;
        while (json_.nextElement()) {
          // Every code gives at least one byte of the record.
          if (codes->size() == kMaxFieldBytes) {
            return refuseBool("the field has more than " + std::to_string(kMaxFieldBytes) +
                              " codes, more than a record holds");
          }
          if (json_.peek() == JsonReader::Kind::Null) {
            if (!json_.readNull()) return false;
            codes->emplace_back();
          } else {
            Code code{std::string(), json_.place()};
            if (!json_.readString(code.text)) return false;
            codes->emplace_back(std::move(code));
          }
        }
        ok = !json_.error();
      } else if (recordKey(key, bytes, ok)) {
      } else {
        return refuseBool("unknown property " + quote(key) + " of a field");
      }
      if (!ok) return false;
    }
    if (json_.error()) return false;
    if (!kind) return refuseBool("a field needs its \"kind\"");
    if (!text) return refuseBool("a field needs its \"text\"");
    std::vector<int> data;
    if (!encode(*kind, *text, codes, data)) return false;
    if (bytes.record && recordData(*bytes.record) != data) {
      return refuseBool("the field's text differs from its record; remove \"record\" to have "
                        "build write a new one");
    }
    return emit(bytes, buildRecord(firstAttributeOf(*kind), 0x00, data));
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
        return refuseBool("the field has more characters than codes");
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
        if (!pair) return refuseBool("character " + quote(character) + " has no organizer code");
        data.insert(data.end(), pair->begin(), pair->end());
      } else {
        const std::optional<int> code = singleByteCodeOf(character);
        if (!code) {
          return refuseBool("character " + quote(character) +
                            " has no organizer code in a single-byte field");
        }
        data.push_back(*code);
      }
      ++index;
    }
    if (codes && index != codes->size()) return refuseBool("the field has more codes than characters");
    // The characters past those kept give a byte each, a pair two.
    const std::size_t needed = data.size() + (fieldText.characters - index) * (pairs ? 2 : 1);
    if (needed > kMaxFieldBytes) {
      return refuseBool("the field needs " + std::to_string(needed) + " bytes, at most " +
                        std::to_string(kMaxFieldBytes) + " fit in a record");
    }
    return true;
  }

  bool finish() {
    if (!json_.beginObject()) return false;
    std::string key;
    Bytes bytes;
    while (json_.nextKey(key)) {
      bool ok = true;
      if (!recordKey(key, bytes, ok)) return refuseBool("unknown property " + quote(key) + " of finish");
      if (!ok) return false;
    }
    if (json_.error()) return false;
    return emit(bytes, buildRecord(wire::kPlainAttribute, wire::kTypeTransferEndValue, {}));
  }

  bool after() { return writtenByteString(); }

  JsonReader& json_;
  const CaptureBytesOut& out_;
  std::optional<std::string> failure_;
  bool wroteRecord_ = false;
};

}  // namespace

JsonBuildResult readJsonCapture(InputFile& file, const std::string& name,
                                const CaptureBytesOut& out) {
  JsonReader json(file);
  Walker walker(json, out);
  walker.document();
  JsonBuildResult result;
  if (walker.failure()) {
    result.failure = walker.failure();
  } else if (json.readFailure()) {
    result.failure = describeFailure("reading", name, *json.readFailure());
  } else if (json.error()) {
    result.refusal = EncodeError{json.errorLine(), *json.error()};
  }
  return result;
}

}  // namespace velna::tools
