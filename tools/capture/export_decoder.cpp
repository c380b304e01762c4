#include "capture/export_decoder.h"

#include <array>
#include <cstdint>
#include <vector>

#include "base/text/shown_text.h"
#include "base/text/text_codec.h"
#include "backup/char_converter.h"
#include "backup/field_records.h"
#include "backup/receive_listener.h"
#include "capture/capture_decoder.h"
#include "capture/output_files.h"
#include "common/record_text.h"
#include "link/link_protocol.h"
#include "link/wire.h"

namespace velna::tools {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kSeparator = "\r\n";
constexpr std::size_t kBufferSize = 64 * 1024;

// How one organizer character reads in UTF-8 (one Unicode character, at
// most four bytes), and whether the encoder gives its code back from that
// text. Small and held by value, so that a table of every pair stays dense.
class CharacterForm {
 public:
  CharacterForm() = default;
  CharacterForm(std::string_view text, bool exact)
      : size_(static_cast<std::uint8_t>(text.size())), exact_(exact) {
    text.copy(text_.data(), text_.size());
  }
  [[nodiscard]] std::string_view text() const { return {text_.data(), size_}; }
  [[nodiscard]] bool exact() const { return exact_; }
  // False for a form not made yet: every text has a character.
  [[nodiscard]] bool made() const { return size_ != 0; }

 private:
  std::array<char, 4> text_{};
  std::uint8_t size_ = 0;
  bool exact_ = false;
};

// The UTF-8 of one converted character; U+FFFD unless it is exactly one
// Unicode character.
std::string textOf(std::string_view shiftJis) {
  thread_local const TextCodec codec = TextCodec::utf8();
  std::string text = codec.toOutside(shiftJis);
  if (text.empty() || utf8Length(text) != text.size()) return std::string(kReplacement);
  return text;
}

bool upperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// A token exactly as build writes it: two upper-case hexadecimal digits.
bool plainToken(std::string_view token) {
  return token.size() == 2 && upperHexDigit(token[0]) && upperHexDigit(token[1]);
}

// The forms of every plain single-byte code and pair, made when first met.
class CharacterForms {
 public:
  const CharacterForm& single(std::string_view token) {
    const int code = hexValue(token);
    if (!plainToken(token)) {
      other_ = singleForm(code);
      return other_;
    }
    CharacterForm& slot = singles_[static_cast<std::size_t>(code)];
    if (!slot.made()) slot = singleForm(code);
    return slot;
  }

  const CharacterForm& pair(std::string_view high, std::string_view low) {
    if (!plainToken(high) || !plainToken(low)) {
      other_ = pairForm(high, low);
      return other_;
    }
    const auto index = static_cast<std::size_t>(hexValue(high) * 256 + hexValue(low));
    if (pairs_.empty()) pairs_.resize(256 * 256);
    CharacterForm& slot = pairs_[index];
    if (!slot.made()) slot = pairForm(high, low);
    return slot;
  }

 private:
  static CharacterForm singleForm(int code) {
    const std::string text = textOf(CharConverter::convertSingle(code));
    return {text, text != kReplacement && singleByteCodeOf(text) == code};
  }

  static CharacterForm pairForm(std::string_view high, std::string_view low) {
    const std::string text = textOf(CharConverter::convertPair(Token(high), Token(low)));
    const std::array<int, 2> code{hexValue(high), hexValue(low)};
    return {text, text != kReplacement && doubleByteCodeOf(text) == code};
  }

  std::array<CharacterForm, 256> singles_;
  std::vector<CharacterForm> pairs_;
  CharacterForm other_;
};

// The forms depend on the codes alone, so one table serves every decoding.
CharacterForms& characterForms() {
  static CharacterForms forms;
  return forms;
}

// Turns what the handlers tell into export events. It is the decoding's
// tape, which it splits into the bytes before each record and the record;
// bytes between records past kGapBytes go on to the sink as gaps while they
// are read, so that it holds at most kGapBytes of them and one record.
class Exporter final : public ReceiveListener, public CaptureTape {
 public:
  explicit Exporter(ExportSink& sink) : sink_(sink) {}

  void append(std::string_view characters) override {
    if (!recordStarted_) {
      // Up to the first ':' the characters stand between records.
      const std::size_t colon = std::min(characters.find(wire::kRecordStart), characters.size());
      std::string_view between = characters.substr(0, colon);
      while (held_.size() + between.size() > kGapBytes) {
        const std::size_t part = kGapBytes - held_.size();
        if (held_.empty()) {
          sink_.gap(between.substr(0, part));
        } else {
          held_.append(between.substr(0, part));
          sink_.gap(held_);
          held_.clear();
        }
        between.remove_prefix(part);
        taken_ += kGapBytes;
      }
      held_.append(between);
      characters.remove_prefix(colon);
      recordStarted_ = !characters.empty();
    }
    held_.append(characters);
  }

  void blockOpened(const BlockStart& opened) override {
    const std::string_view modeCode = opened.modeCode;
    ExportBlock block;
    block.mode = organizerModeOf(modeCode);
    block.code = std::string(modeCode);
    const std::string canonical = buildRecord(wire::kPlainAttribute, wire::kTypeModeValue,
                                                {hexValue(modeCode)});
    block.bytes = takeRecord(plainToken(modeCode) ? canonical : std::string());
    sink_.block(block);
  }

  // The field's strings keep their room from one field to the next.
  void fieldStarted(FieldKind kind, bool /*listed*/) override {
    field_.kind = kind;
    field_.text.clear();
    field_.codes.clear();
    field_.bytes = RecordBytes{};
    values_.clear();
    characters_ = 0;
  }

  // The codes are kept from the first character the text does not give
  // back; the ones before it get their empty entries then.
  void fieldCharacter(std::string_view high, std::string_view low) override {
    const int lowValue = hexValue(low);
    const CharacterForm* form = nullptr;
    if (high.empty()) {
      form = &forms_.single(low);
    } else {
      form = &forms_.pair(high, low);
      values_.push_back(hexValue(high));
    }
    values_.push_back(lowValue);
    field_.text += form->text();
    ++characters_;
    if (form->exact()) {
      if (!field_.codes.empty()) field_.codes.emplace_back();
      return;
    }
    field_.codes.resize(characters_);
    if (!high.empty()) field_.codes.back() = hexToken(values_[values_.size() - 2]);
    field_.codes.back() += hexToken(lowValue);
  }

  void fieldEnded(bool checksumOk) override {
    if (!checksumOk) return;  // the backup ends here; the record stays on the tape
    const int attribute = firstAttributeOf(field_.kind);
    field_.bytes = takeRecordBy([&](std::string_view record) {
      return isBuiltRecord(record, attribute, wire::kTypeFieldValue, values_);
    });
    sink_.field(field_);
  }

  void itemEnded(bool marked) override {
    ExportItemEnd end;
    end.marked = marked;
    const int attribute = marked ? wire::kMarkedAttributeFirst : wire::kPlainAttribute;
    end.bytes = takeRecordBy([&](std::string_view record) {
      return isBuiltRecord(record, attribute, wire::kTypeItemEndValue, {});
    });
    sink_.itemEnd(end);
  }

  // A transfer end when the loop completed with a record still on the tape.
  void transferEnd() { sink_.transferEnd(takeRecord(
      buildRecord(wire::kPlainAttribute, wire::kTypeTransferEndValue, {}))); }

  // What the tape holds that no event took: bytes between records (at most
  // kGapBytes) and a record begun, if any.
  [[nodiscard]] const std::string& held() const { return held_; }
  // The offset of the record begun, or of the end of the tape.
  [[nodiscard]] std::uint64_t heldRecordStart() const {
    return taken_ + std::min(held_.find(wire::kRecordStart), held_.size());
  }
  [[nodiscard]] std::uint64_t lastRecordStart() const { return lastRecordStart_; }

 private:
  RecordBytes takeRecord(std::string_view canonical) {
    return takeRecordBy([canonical](std::string_view record) { return record == canonical; });
  }

  // Takes the record held, from its ':'; `asBuilt(record)` tells whether
  // it is the record build writes for the element.
  template <typename AsBuilt>
  RecordBytes takeRecordBy(const AsBuilt& asBuilt) {
    const std::size_t start = std::min(held_.find(wire::kRecordStart), held_.size());
    RecordBytes bytes;
    const std::string_view before(held_.data(), start);
    if (before != (first_ ? std::string_view() : kSeparator)) bytes.before = std::string(before);
    const std::string_view record(held_.data() + start, held_.size() - start);
    if (!asBuilt(record)) bytes.record = std::string(record);
    lastRecordStart_ = taken_ + start;
    taken_ += held_.size();
    held_.clear();
    recordStarted_ = false;
    first_ = false;
    return bytes;
  }

  ExportSink& sink_;
  CharacterForms& forms_ = characterForms();
  std::string held_;             // the tape since the last record taken
  bool recordStarted_ = false;   // held_ holds a ':'
  ExportField field_;
  std::vector<int> values_;
  std::size_t characters_ = 0;  // of the current field
  bool first_ = true;
  std::uint64_t taken_ = 0;  // the tape's bytes before held_
  std::uint64_t lastRecordStart_ = 0;
};

struct DamageText {
  TransferOutcome outcome;
  std::string_view kind;
  std::string_view message;
};

constexpr std::array<DamageText, 6> kDamageTexts{{
    {TransferOutcome::TransferError, "transfer-error",
     "transfer-error character '\"' between records: a backup ends there"},
    {TransferOutcome::OrganizerStop, "organizer-stop",
     "stop character '!' between records: a backup ends there"},
    {TransferOutcome::ModeError, "mode-error", "mode code in an error range: a backup ends there"},
    {TransferOutcome::ChecksumError, "checksum-error",
     "the record's checksum fails: a backup ends there"},
    {TransferOutcome::DataSelectionError, "data-selection-error",
     "field attribute outside the field kinds: a backup ends there"},
    {TransferOutcome::RecordTypeError, "record-type-error",
     "unknown record type: a backup ends there"},
}};

ExportDamage outcomeDamage(TransferOutcome outcome, const DecodeEnd& end, const Exporter& exporter) {
  ExportDamage damage;
  for (const DamageText& text : kDamageTexts) {
    if (text.outcome == outcome) {
      damage.kind = std::string(text.kind);
      damage.message = std::string(text.message);
    }
  }
  switch (outcome) {
    case TransferOutcome::TransferError:
    case TransferOutcome::OrganizerStop:
      damage.offset = end.charactersRead - 1;
      break;
    case TransferOutcome::ModeError:
      damage.offset = exporter.lastRecordStart();
      break;
    default:
      damage.offset = exporter.heldRecordStart();
      break;
  }
  return damage;
}

// Hands the bytes the decoding left, and the rest of the file, to the sink.
std::optional<std::string> passRest(InputFile& capture, const std::string& captureName,
                                    std::string_view left, ExportSink& sink) {
  if (!left.empty()) sink.rest(left);
  std::vector<char> buffer(kBufferSize);
  for (;;) {
    InputFile::ReadResult got = capture.read(buffer.data(), buffer.size());
    if (got.failure) return describeFailure("reading", captureName, *got.failure);
    if (got.count == 0) return std::nullopt;
    sink.rest(std::string_view(buffer.data(), got.count));
  }
}

// Bytes after the end other than CR and LF are damage, told where the first
// of them stands. Up to kGapBytes line ends are held back until that is
// known, so that the damage comes before any of the bytes; past that they are
// passed on as they come and counted, and the damage follows the last byte.
class RestAfterEnd final : public ExportSink {
 public:
  explicit RestAfterEnd(ExportSink& sink, std::uint64_t offset) : sink_(sink), offset_(offset) {}
  void block(const ExportBlock&) override {}
  void field(const ExportField&) override {}
  void itemEnd(const ExportItemEnd&) override {}
  void transferEnd(const RecordBytes&) override {}
  void gap(std::string_view) override {}
  void damage(const ExportDamage&) override {}
  void rest(std::string_view bytes) override {
    if (damage_) {
      sink_.rest(bytes);
      return;
    }
    const std::size_t junk = bytes.find_first_not_of("\r\n");
    const std::string_view lineEnds = bytes.substr(0, std::min(junk, bytes.size()));
    if (passed_ > 0 || lineEnds_.size() + lineEnds.size() > kGapBytes) {
      pass(lineEnds_);
      lineEnds_.clear();
      pass(lineEnds);
    } else {
      lineEnds_.append(lineEnds);
    }
    if (junk == std::string_view::npos) return;
    damage_ = ExportDamage{offset_ + passed_ + lineEnds_.size(), "data-after-end",
                           "data after the end of the transfer: a backup reads none of it"};
    if (passed_ == 0) sink_.damage(*damage_);
    if (!lineEnds_.empty()) sink_.rest(lineEnds_);
    lineEnds_.clear();
    sink_.rest(bytes.substr(junk));
  }
  // The line ends held back, when nothing else followed them; the damage,
  // when line ends were passed on before it was found.
  void finish() {
    if (!lineEnds_.empty()) sink_.rest(lineEnds_);
    lineEnds_.clear();
    if (damage_ && passed_ > 0) sink_.damage(*damage_);
  }
  [[nodiscard]] const std::optional<ExportDamage>& damage() const { return damage_; }

 private:
  void pass(std::string_view bytes) {
    if (bytes.empty()) return;
    sink_.rest(bytes);
    passed_ += bytes.size();
  }

  ExportSink& sink_;
  std::uint64_t offset_;
  std::uint64_t passed_ = 0;  // line ends passed on before any damage
  std::string lineEnds_;      // at most kGapBytes
  std::optional<ExportDamage> damage_;
};

}  // namespace

ExportDecodeResult decodeForExport(InputFile& capture, const std::string& captureName,
                                   ExportSink& sink, const StopRequests& stops) {
  Exporter tapped(sink);
  DecodeTap real{tapped, tapped, {}};
  const DecodeEnd end = decodeCapture(capture, captureName, real, stops);
  ExportDecodeResult result;
  switch (end.kind) {
    case DecodeEnd::Kind::Failure:
      result.failure = reportLocation(end.report);
      return result;
    case DecodeEnd::Kind::EndOfCapture:
      result.damage = ExportDamage{end.charactersRead, "capture-ends-early",
                                   std::string("the capture ends ") +
                                       (end.insideRecord ? "inside a record" : "between records") +
                                       ", where a backup would still wait for the organizer"};
      sink.damage(*result.damage);
      result.failure = passRest(capture, captureName, tapped.held(), sink);
      return result;
    case DecodeEnd::Kind::Outcome:
      break;
  }
  if (end.outcome == TransferOutcome::Completed) {
    if (!tapped.held().empty()) tapped.transferEnd();
    RestAfterEnd after(sink, end.charactersRead);
    result.failure = passRest(capture, captureName, real.unread, after);
    after.finish();
    result.damage = after.damage();
    return result;
  }
  result.damage = outcomeDamage(end.outcome, end, tapped);
  sink.damage(*result.damage);
  if (!tapped.held().empty()) sink.rest(tapped.held());
  result.failure = passRest(capture, captureName, real.unread, sink);
  return result;
}

}  // namespace velna::tools
