// `export`: the JSON form read back by build gives the capture byte for byte;
// damage is described; CSV and vCard follow their rules.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/files/forwarding_file_system.h"
#include "backup/capture_check.h"
#include "capture/capture_build.h"
#include "capture/capture_diff.h"
#include "capture/capture_export.h"
#include "capture/export_csv.h"
#include "capture/export_items.h"
#include "capture/export_vcard.h"
#include "capture/export_writer.h"
#include "capture/output_files.h"
#include "common/record_text.h"
#include "support/fakes.h"
#include "support/utf8_points.h"

namespace velna::testing {
namespace {

using tools::ExportFormat;
using tools::hexToken;
using tools::kGapBytes;

struct Exported {
  tools::ExportResult result;
  std::string output;
};

// Exports `capture` through the caller's file system, which keeps C.VEL and OUT, so that `rebuilt`
// and further readings can follow on the same files. A second call with the same `files` replaces
// both.
Exported exportAs(MemoryFileSystem& files, const std::string& capture, ExportFormat format) {
  files.put("C.VEL", capture);
  StopRequests stops;
  Exported exported;
  exported.result = tools::exportCapture(files, "C.VEL", "OUT", {format, false}, stops);
  if (files.exists("OUT")) exported.output = files.content("OUT");
  return exported;
}

// A build of the capture as the text gives it, damage and all.
tools::BuildOptions asWritten() {
  tools::BuildOptions options;
  options.asWritten = true;
  return options;
}

// The capture that build makes of a JSON document; the refusal's reason when
// it refuses. Built as written: the captures exported here are damaged as
// often as not, and come back byte for byte.
std::string rebuilt(MemoryFileSystem& files, const std::string& json) {
  // Gives the result back as one string: the rebuilt bytes, or a sentence on the refusal or
  // failure. Comparing it with the capture then shows the reason in the test's message, and no
  // caller has to look at the result itself. R.VEL stays in `files` for a later comparison.
  files.put("C.json", json);
  const tools::BuildResult result =
      tools::buildCapture(files, "C.json", "R.VEL", asWritten());
  if (result.refusal) return "refused at line " + std::to_string(result.refusal->line) + ": " +
                             result.refusal->reason;
  if (result.failure) return "failed: " + *result.failure;
  return files.content("R.VEL");
}

// A record from its parts, its checksum right or one off.
std::string makeRecord(int count, int attribute, int second, std::string_view type,
                       const std::vector<int>& data, bool checksumOk = true) {
  // Adds up the parts and closes the sum to a multiple of 256. For count 1, attribute C0, type 00
  // and data 41 the sum is 258, 258 % 256 = 2 and 256 - 2 = FE; with `checksumOk` false it is FF.
  // `count` goes in as given and need not match the data, which the generator uses for a wrong
  // count.
  int sum = count + attribute + second + hexValue(type);
  std::string text = ":" + hexToken(count) + hexToken(attribute) + hexToken(second) + std::string(type);
  for (const int value : data) {
    text += hexToken(value);
    sum += value;
  }
  // The outer % 256 is for a sum that is already a multiple of 256: 256 - 0 has to become 00 and
  // not a value too large for a token.
  return text + hexToken((256 - sum % 256 + (checksumOk ? 0 : 1)) % 256);
}

// A record of tokens exactly as given (count, attribute, second, type, data),
// its checksum worked out from their values as the backup adds them.
std::string tokenRecord(const std::vector<std::string>& tokens) {
  int sum = 0;
  std::string text = ":";
  for (const std::string& token : tokens) {
    text += token;
    sum += hexValue(token);
  }
  // A token such as -F has a negative value, so the sum may be negative, and C++ keeps the sign in
  // %. Adding 256 before the second % brings the result into 0 to 255: a sum of 3 gives 253 (FD),
  // a sum of -5 gives 5 (05).
  return text + hexToken(((-sum) % 256 + 256) % 256);
}

// The first fault of an export's output as text whose lines end in CR LF
// (`crLf`) or LF: bytes that the system's decoder (glibc's iconv) does not
// take as UTF-8, or a control character (00-1F, 7F, U+0080-U+009F) other
// than those line ends. Empty when there is none.
std::string textFault(std::string_view text, bool crLf) {
  const testing::Utf8Points decoded = testing::utf8Points(text);
  if (decoded.fault) return *decoded.fault;
  const std::vector<char32_t>& points = decoded.points;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const char32_t c = points[i];
    // CR and LF count as a line end only together; a CR or an LF alone goes on to the control
    // check. `i + 1` is tested before the next point is read.
    if (crLf && c == '\r' && i + 1 < points.size() && points[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (!crLf && c == '\n') continue;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      return "control character " + hexToken(static_cast<int>(c)) + " at character " +
             std::to_string(i);
    }
  }
  return {};
}

// Captures of every kind of content, drawn from a seeded generator.
class CaptureGenerator {
 public:
  // The seed fixes the sequence for one standard library. The engine's numbers are laid down by
  // the standard, but uniform_int_distribution may use them in its own way, so another library can
  // draw other captures, and the counts tested at the end of a run change with them.
  explicit CaptureGenerator(unsigned seed) : random_(seed) {}

  // Draws the records into `records_` and joins them to bytes. Clearing first lets one generator
  // give capture after capture. An item may stand before the first mode record, and a block may
  // have no items.
  std::string capture() {
    records_.clear();
    if (chance(10)) item();
    const int blocks = between(1, 5);
    for (int b = 0; b < blocks; ++b) {
      static const std::vector<int> kCodes{0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x05, 0x8A};
      // The upper index is 5 in nine draws of ten, so the last two codes, 05 and 8A, can come up
      // only in the remaining tenth.
      const int code = kCodes[static_cast<std::size_t>(between(0, chance(10) ? 7 : 5))];
      if (chance(10)) {
        records_.push_back(makeRecord(3, 0x00, 0x00, "02", {code, 0x12, 0x34}));
      } else {
        records_.push_back(makeRecord(1, 0x00, chance(5) ? 0x07 : 0x00, "02", {code}));
      }
      const int items = between(0, 6);
      for (int i = 0; i < items; ++i) item();
    }
    // Of the 20 values 14 end the capture with the end record, 4 with mode code 80 and one with
    // the stop character; 19 adds nothing, so that the capture just runs out.
    const int ending = between(0, 19);
    if (ending < 14) records_.push_back(makeRecord(0, 0x00, 0x00, "FF", {}));
    if (ending >= 14 && ending < 18) records_.push_back(makeRecord(1, 0x00, 0x00, "02", {0x80}));
    if (ending == 18) records_.push_back("!");
    return join();
  }

 private:
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  // `between` includes both ends, so 0 to 99 are 100 equally likely values, and chance(10) holds
  // for 0 to 9.
  bool chance(int percent) { return between(0, 99) < percent; }

  // Later lines override earlier ones: a marked attribute may still become one of 81 to 8F, or 01.
  // In 5 of 100 draws the item end is left out, and whatever is drawn next follows the fields with
  // no end between.
  void item() {
    const int fields = between(0, 5);
    for (int f = 0; f < fields; ++f) field();
    int attribute = chance(30) ? 0x80 : 0x00;
    if (chance(5)) attribute = between(0x81, 0x8F);
    if (chance(3)) attribute = 0x01;
    if (chance(95)) records_.push_back(makeRecord(0, attribute, 0x00, "01", {}));
  }

  int singleCode() {
    switch (between(0, 5)) {
      case 0: return between(0x21, 0x7E);  // ASCII, with ^ _ ` { | } among it
      case 1: return between(0xA1, 0xDF);  // half-width katakana
      case 2: return between(0xE0, 0xFF);  // the organizer's symbols
      case 3: return between(0x00, 0x20);  // controls and the blank
      case 4: return between(0x7F, 0xA0);  // shown as blanks
      default: return between(0x30, 0x39);
    }
  }

  std::vector<int> pair() {
    switch (between(0, 7)) {
      // The draws inside braces are made from left to right, as a braced list guarantees. As
      // arguments of a function call their order would be open, and the captures would depend on
      // the compiler.
      case 0: return {between(0x30, 0x4F), between(0x21, 0x7E)};  // kanji
      case 1: return {between(0x21, 0x25), between(0x21, 0x7E)};  // symbols and kana
      case 2: return {0x00, singleCode()};                         // a single-byte character
      case 3: return {0x2D, between(0x21, 0x7E)};                  // row 13 of code page 932
      case 4: return {between(0x75, 0x7E), between(0x21, 0x7E)};  // the user-defined area
      case 5: return {between(0x80, 0xDF), between(0x00, 0xFF)};  // beyond Shift-JIS
      case 6: return {0x00, chance(50) ? 0x0A : 0x0D};
      default: return {0x23, between(0x30, 0x7A)};
    }
  }

  void field() {
    // Kind 0 is a double-byte field with attribute 00, 1 a reading with 80 and 2 a single-byte
    // field with C0. A tenth of them add 01 to 1F. The value 20 is kept out, as it makes a data
    // selection error, which the damage test covers on its own.
    const int kind = between(0, 2);
    const int length = between(0, 12);
    std::vector<int> data;
    int attribute = 0;
    if (kind == 0) {
      for (int i = 0; i < length; ++i) {
        const std::vector<int> p = pair();
        data.insert(data.end(), p.begin(), p.end());
      }
      attribute = chance(90) ? 0x00 : between(0x01, 0x1F);
    } else {
      for (int i = 0; i < length; ++i) data.push_back(singleCode());
      const int base = kind == 1 ? 0x80 : 0xC0;
      attribute = chance(90) ? base : base + between(1, 0x1F);
    }
    const std::string type = chance(90) ? "00" : "80";
    int count = static_cast<int>(data.size());
    // The count then claims one byte more than the data has, so a reader going by it takes the
    // checksum token for data. makeRecord adds the raised count into the checksum.
    if (kind == 0 && chance(3)) count += 1;  // an odd count: the backup misreads it
    records_.push_back(makeRecord(count, attribute, 0x00, type, data, !chance(2)));
  }

  // Bytes between records past what the export holds at once: a run of one
  // character, of CR LF pairs, or of bytes of any value but the three the
  // scan stops at, its length at the bound, just past it or a few times it.
  std::string longGap() {
    // The first two lengths straddle the bound: kGapBytes is still held whole, one more is not.
    // The third fills two pieces and leaves 3 bytes, and the drawn one may also lie far below the
    // bound.
    const std::vector<std::size_t> lengths{kGapBytes, kGapBytes + 1, 2 * kGapBytes + 3,
                                           static_cast<std::size_t>(between(1, 3 * kGapBytes))};
    const std::size_t length = lengths[static_cast<std::size_t>(between(0, 3))];
    std::string gap;
    switch (between(0, 2)) {
      case 0:
        // The length 4 is given because the text starts with a NUL, which would otherwise end it
        // at once.
        gap.assign(length, std::string_view("\0\r\nx", 4)[static_cast<std::size_t>(between(0, 3))]);
        break;
      case 1:
        while (gap.size() < length) gap += "\r\n";
        gap.resize(length);
        break;
      default:
        while (gap.size() < length) {
          const char c = static_cast<char>(between(0, 255));
          // A colon would start a record, and the quote and the exclamation mark would end the
          // transfer, so as gap bytes they would change what is tested. A draw of one of them is
          // dropped, and the loop goes on to the full length.
          if (c != ':' && c != '"' && c != '!') gap += c;
        }
        break;
    }
    return gap;
  }

  std::string join() {
    static const std::vector<std::string> kSeparators{"\n", "\r", "", "\r\n\r\n", " x "};
    const bool organizerLayout = chance(80);
    const bool longGaps = chance(12);
    std::string capture;
    if (longGaps && chance(30)) capture = longGap();
    for (std::size_t i = 0; i < records_.size(); ++i) {
      if (longGaps && chance(15)) {
        capture += longGap();
      } else if (i > 0) {
        capture += organizerLayout ? std::string("\r\n")
                                   : kSeparators[static_cast<std::size_t>(between(0, 4))];
      }
      capture += records_[i];
    }
    if (longGaps && chance(40)) {
      // Line ends after the end past the bound, then perhaps data.
      std::string lineEnds(kGapBytes + static_cast<std::size_t>(between(-2, 3000)), '\n');
      // The even positions become CR, which gives CR LF pairs; an odd length ends with a CR alone.
      for (std::size_t i = 0; i < lineEnds.size(); i += 2) lineEnds[i] = '\r';
      capture += lineEnds + (chance(50) ? "X" : "");
    }
    if (chance(5)) capture += "\r\n";
    if (chance(5) && !capture.empty()) {
      // One byte anywhere is replaced by a printable character. It may hit a digit, a checksum, a
      // line end or a colon, and the character drawn may itself be a colon or one of the two that
      // stop a transfer.
      capture[static_cast<std::size_t>(between(0, static_cast<int>(capture.size()) - 1))] =
          static_cast<char>(between(0x20, 0x7E));
    }
    return capture;
  }

  std::mt19937 random_;
  std::vector<std::string> records_;
};

TEST(CaptureExport, BuildOfTheJsonGivesEveryGeneratedCaptureBack) {
  CaptureGenerator generator(16);
  int whole = 0;
  int damaged = 0;
  bool sawCodes = false;
  bool sawRecord = false;
  bool sawBefore = false;
  bool sawMarked = false;
  int gaps = 0;
  int damageAfterTheRest = 0;
  for (int n = 0; n < 400; ++n) {
    const std::string capture = generator.capture();
    MemoryFileSystem files;
    const Exported exported = exportAs(files, capture, ExportFormat::Json);
    ASSERT_FALSE(exported.result.failure) << *exported.result.failure;
    // The test's main claim: the JSON loses no byte, whether the capture is whole or damaged.
    // Being an ASSERT it stops at the first capture that differs, which the message shows in hex
    // with the start of its JSON.
    ASSERT_EQ(rebuilt(files, exported.output), capture)
        << "capture " << n << ": " << hexDump(capture.substr(0, 4096)) << "\n"
        << exported.output.substr(0, 4096);
    damaged += exported.result.damage ? 1 : 0;
    sawCodes = sawCodes || exported.output.find("\"codes\"") != std::string::npos;
    sawRecord = sawRecord || exported.output.find("\"record\"") != std::string::npos;
    sawBefore = sawBefore || exported.output.find("\"before\"") != std::string::npos;
    sawMarked = sawMarked || exported.output.find("\"marked\": true") != std::string::npos;
    gaps += exported.output.find("{\"gap\": ") != std::string::npos ? 1 : 0;
    const std::size_t after = exported.output.find("\n  \"after\": ");
    damageAfterTheRest += after < exported.output.find("\n  \"damage\": ") ? 1 : 0;

    const Opened<InputFile> file = files.openForReading("C.VEL");
    const CheckSummary summary = checkCapture(*file.file, [](const auto&) {});
    // Captures with findings are done at this point. The rest are compared once more by
    // diffCaptures, on the R.VEL that `rebuilt` left in `files`, so this part has to come after
    // the rebuilding.
    if (summary.findings != 0) continue;
    ++whole;
    StopRequests stops;
    const tools::CaptureDiff diff = tools::diffCaptures(files, "C.VEL", "R.VEL", stops);
    EXPECT_FALSE(diff.failure);
    EXPECT_TRUE(diff.blocks.empty()) << "capture " << n;
  }
  // The generator reaches whole and damaged captures and every kind of detail.
  EXPECT_GT(whole, 100);
  EXPECT_GT(damaged, 20);
  EXPECT_TRUE(sawCodes && sawRecord && sawBefore && sawMarked);
  EXPECT_GT(gaps, 20);
  EXPECT_GT(damageAfterTheRest, 5);
}

// `value` with the keys of every object in an order drawn from `random`.
nlohmann::ordered_json shuffledKeys(const nlohmann::ordered_json& value, std::mt19937& random) {
  // Arrays keep the order of their elements, since that is the order of the records; only the keys
  // of objects are shuffled, at each depth. ordered_json keeps keys as inserted, where
  // nlohmann::json would sort them and undo the shuffle.
  if (value.is_array()) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const nlohmann::ordered_json& element : value) array.push_back(shuffledKeys(element, random));
    return array;
  }
  if (!value.is_object()) return value;
  std::vector<std::string> keys;
  for (auto entry = value.begin(); entry != value.end(); ++entry) keys.push_back(entry.key());
  std::shuffle(keys.begin(), keys.end(), random);
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const std::string& key : keys) object[key] = shuffledKeys(value.at(key), random);
  return object;
}

// The same generated captures through documents that another writer made of
// the export: nlohmann's, which sorts the keys of every object, and one that
// shuffles them, after a byte-order mark.
TEST(CaptureExport, BuildTakesTheJsonWithItsKeysInAnyOrder) {
  // With the seed of the round-trip test above, these are the first 120 of its 400 captures. The
  // shuffling has an engine of its own, so it does not shift what the generator draws.
  CaptureGenerator generator(16);
  std::mt19937 random(61);
  int reordered = 0;
  for (int n = 0; n < 120; ++n) {
    const std::string capture = generator.capture();
    MemoryFileSystem files;
    const Exported exported = exportAs(files, capture, ExportFormat::Json);
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(exported.output);
    const std::string sorted = nlohmann::json::parse(exported.output).dump();
    const std::string shuffled = shuffledKeys(document, random).dump(1);
    ASSERT_EQ(rebuilt(files, sorted), capture) << "capture " << n << "\n" << sorted.substr(0, 4096);
    ASSERT_EQ(rebuilt(files, "\xEF\xBB\xBF" + shuffled), capture)
        << "capture " << n << "\n" << shuffled.substr(0, 4096);
    reordered += sorted.find("{\"after\":") == 0 ? 1 : 0;
  }
  // Many hold an "after", which sorted comes before the blocks and the finish.
  EXPECT_GT(reordered, 40);
}

TEST(CaptureExport, AFieldCarriesCodesOnlyWhereItsTextDoesNotGiveThemBack) {
  // 山 (3B 33), the user-defined pair 75 21, ℡ (E3), the blank-shown 5E.
  const std::string capture = makeRecord(1, 0, 0, "02", {0x00}) + "\r\n" +
                              makeRecord(4, 0x00, 0, "00", {0x3B, 0x33, 0x75, 0x21}) + "\r\n" +
                              makeRecord(2, 0xC0, 0, "00", {0xE3, 0x5E}) + "\r\n" +
                              makeRecord(4, 0xC0, 0, "00", {0x5E, 0xE3, 0x5E, 0xE3}) + "\r\n" +
                              makeRecord(0, 0, 0, "01", {}) + "\r\n" + makeRecord(0, 0, 0, "FF", {});
  MemoryFileSystem files;
  const Exported exported = exportAs(files, capture, ExportFormat::Json);
  EXPECT_FALSE(exported.result.damage);
  // The text shows code 5E as a blank, and a blank is not built back to 5E, so that code has to be
  // listed; ℡ leads back to E3 and gets null. For 5E E3 5E E3 this makes "5E", null, "5E", null,
  // one entry a character.
  EXPECT_NE(exported.output.find(R"("text": " ℡ ℡", "codes": ["5E", null, "5E", null]})"),
            std::string::npos)
      << exported.output;
  EXPECT_NE(exported.output.find(R"({"kind": "double-byte", "text": "山)"), std::string::npos)
      << exported.output;
  EXPECT_NE(exported.output.find(R"("codes": [null, "7521"])"), std::string::npos);
  EXPECT_NE(exported.output.find(R"({"kind": "single-byte", "text": "℡ ", "codes": [null, "5E"]})"),
            std::string::npos);
  // "codes" is enough here, so the whole record need not stand beside the field; that is left to
  // fields like those of the next test.
  EXPECT_EQ(exported.output.find("\"record\""), std::string::npos);
  EXPECT_EQ(rebuilt(files, exported.output), capture);
}

TEST(CaptureExport, SignedTokensInAFieldComeBackAsTheyWere) {
  // The pairs 3B 33 and -3 12 (hexValue "-3" is -3, whose code is FD), then
  // +3 in a single-byte field: the checksums add the signed values.
  const std::string capture = makeRecord(1, 0, 0, "02", {0x00}) + "\r\n" +
                              ":040000003B33-3127F\r\n" + ":01C00000+33C\r\n" +
                              makeRecord(0, 0, 0, "01", {}) + "\r\n" + makeRecord(0, 0, 0, "FF", {});
  // The checksums worked out in hex: 04 + 3B + 33 - 3 + 12 is 81, so 7F; 01 + C0 + 3 is C4, so 3C.
  MemoryFileSystem files;
  const Exported exported = exportAs(files, capture, ExportFormat::Json);
  EXPECT_FALSE(exported.result.damage) << exported.output;
  // Codes would give -3 back as FD and +3 as 03, so the field has to carry the text of its record.
  EXPECT_NE(exported.output.find("\"record\""), std::string::npos) << exported.output;
  EXPECT_EQ(rebuilt(files, exported.output), capture) << exported.output;
}

struct DamageCase {
  std::string_view name;
  std::string capture;
  std::string_view kind;
  std::uint64_t offset;
};

TEST(CaptureExport, DamageIsDescribedAndTheRestKept) {
  const std::string mode = makeRecord(1, 0, 0, "02", {0x00}) + "\r\n";
  const std::string end = makeRecord(0, 0, 0, "FF", {});
  // The mode record takes 13 bytes and its CR LF 2, so what follows it starts at 15. A faulty
  // record is placed at its first byte, an early end where the bytes stop (15 + 5 = 20 for
  // ":0300", 19 for ":030"), and data after the end at the X: 15 + 11 + 4 = 30.
  const DamageCase cases[] = {
      {"checksum", mode + makeRecord(1, 0xC0, 0, "00", {0x41}, false) + "\r\n" + end,
       "checksum-error", 15},
      {"ends early", mode + ":0300", "capture-ends-early", 20},
      {"ends inside a token", mode + ":030", "capture-ends-early", 19},
      {"after the end", mode + end + "\r\n\r\nXY", "data-after-end", 30},
      {"record type", mode + ":00000003FD\r\n" + end, "record-type-error", 15},
      {"transfer error", mode + "\"" + end, "transfer-error", 15},
      {"stop", mode + "!", "organizer-stop", 15},
      {"mode error", makeRecord(1, 0, 0, "02", {0x65}) + "\r\n" + end, "mode-error", 0},
      {"data selection", mode + makeRecord(1, 0x20, 0, "00", {0x41}) + "\r\n" + end,
       "data-selection-error", 15},
  };
  for (const DamageCase& c : cases) {
    MemoryFileSystem files;
    const Exported exported = exportAs(files, c.capture, ExportFormat::Json);
    ASSERT_TRUE(exported.result.damage) << c.name;
    EXPECT_EQ(exported.result.damage->kind, c.kind) << c.name;
    EXPECT_EQ(exported.result.damage->offset, c.offset) << c.name;
    EXPECT_NE(exported.output.find("\"damage\": {\"offset\": " + std::to_string(c.offset) +
                                   ", \"kind\": \"" + std::string(c.kind) + "\""),
              std::string::npos)
        << c.name << "\n" << exported.output;
    // Damage must not cost a byte: what follows it is in the JSON too, and the rebuilt capture is
    // as damaged as the first.
    EXPECT_EQ(rebuilt(files, exported.output), c.capture) << c.name;
  }
}

// `reason` is a part of the expected message, so the wording around it is free; `line` is the line
// of the document, counted from 1.
struct RefusalCase {
  std::string_view name;
  std::string json;
  int line;
  std::string_view reason;
};

TEST(CaptureExport, BuildRefusesJsonItCannotTrust) {
  const std::string head = "{\"format\": \"velna-capture\", \"version\": 1,\n";
  const std::string field = R"("blocks": [{"kind": "telephone", "items": [{"fields": [)";
  const RefusalCase cases[] = {
      {"other format", "{\"format\": \"other\"}", 1, "the format is not"},
      {"other version", "{\"format\": \"velna-capture\", \"version\": 2}", 1, "version 2"},
      {"blocks without format and version", "{\"blocks\": []}", 1, "no \"format\" and \"version\""},
      {"unknown property", head + "\"colour\": 1}", 2, "unknown property \"colour\""},
      {"no code", head + field + R"({"kind": "single-byte", "text": "Ω"}]}]}]})", 2,
       "has no organizer code"},
      {"codes and text differ", head + field +
                                    R"({"kind": "reading", "text": "ab", "codes": [null]}]}]}]})",
       2, "more characters than codes"},
      {"edited text beside its record",
       head + field + R"({"kind": "single-byte", "text": "B", "record": ":01C0000041FE"}]}]}]})", 2,
       "differs from its record"},
      {"trailing comma", head + "\"blocks\": [],}", 2, "a property name expected"},
      {"bytes above FF", head + "\"after\": \"\\u0100\"}", 2, "above U+00FF"},
      {"unfinished", head + "\"blocks\": [", 2, "the document ends early"},
  };
  for (const RefusalCase& c : cases) {
    MemoryFileSystem files;
    files.put("C.json", c.json);
    // Built with the default options, unlike in `rebuilt`, which asks for damaged text to be taken
    // as written.
    const tools::BuildResult result = tools::buildCapture(files, "C.json", "R.VEL");
    ASSERT_TRUE(result.refusal) << c.name;
    EXPECT_EQ(result.refusal->line, c.line) << c.name;
    EXPECT_NE(result.refusal->reason.find(c.reason), std::string::npos)
        << c.name << ": " << result.refusal->reason;
    // A refusal has to come before the output is touched, so that a bad document leaves no
    // half-made capture.
    EXPECT_FALSE(files.written("R.VEL")) << c.name;
  }
}

TEST(CaptureExport, LineEndsAfterTheEndAreKeptAndNoDamage) {
  // CR LF after the end record is a line end, not data. The JSON still has to hold it in "after",
  // or the rebuilt capture would be two bytes short.
  const std::string capture = makeRecord(0, 0, 0, "FF", {}) + "\r\n";
  MemoryFileSystem files;
  const Exported exported = exportAs(files, capture, ExportFormat::Json);
  EXPECT_FALSE(exported.result.damage);
  EXPECT_NE(exported.output.find("\"after\": \"\\r\\n\""), std::string::npos) << exported.output;
  EXPECT_EQ(rebuilt(files, exported.output), capture);
}

// A gap element of `bytes` (plain characters) at an array's indent.
std::string gapElement(std::string_view indent, const std::string& bytes) {
  return "\n" + std::string(indent) + "{\"gap\": \"" + bytes + "\"}";
}

std::size_t occurrences(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// `gaps` counts the elements in the whole document, so an extra piece is found even where the
// fragments are all present.
struct GapCase {
  std::string_view name;
  std::string capture;
  std::size_t gaps;                    // gap elements
  std::vector<std::string> fragments;  // the JSON holds each
};

TEST(CaptureExport, BytesBetweenRecordsPastTheBoundAreGapElementsWhereTheyStand) {
  const std::string mode = makeRecord(1, 0, 0, "02", {0x00});
  const std::string fieldA = makeRecord(1, 0xC0, 0, "00", {0x41});
  const std::string end = makeRecord(0, 0, 0, "01", {});
  const std::string finish = makeRecord(0, 0, 0, "FF", {});
  const std::string full(kGapBytes, 'x');
  const std::string blockOpen = R"({"kind": "telephone", "mode": "00")";
  const std::string fieldOpen = R"({"kind": "single-byte", "text": "A")";
  // Bytes are handed on in pieces of kGapBytes once more than that many have gathered. So the
  // bound + 2 gives one gap and "yz" in "before", twice the bound + 1 gives two gaps and "y", and
  // exactly the bound gives none and stands whole in "before". Where the capture ends, the rest
  // goes into "after" and the damage is placed at the very end.
  const GapCase cases[] = {
      {"before the first record", full + "yz" + mode + "\r\n" + finish, 1,
       {"\"blocks\": [" + gapElement("    ", full) + ",\n    " + blockOpen +
        R"(, "before": "yz", "items": [)"}},
      {"after a mode record", mode + full + full + "y" + fieldA + "\r\n" + end + "\r\n" + finish, 2,
       {blockOpen + ", \"items\": [" + gapElement("      ", full) + "," + gapElement("      ", full) +
        ",\n      {\"fields\": [\n        " + fieldOpen + R"(, "before": "y"})"}},
      {"between two fields", mode + "\r\n" + fieldA + full + "\r\n" + fieldA + "\r\n" + end, 1,
       {fieldOpen + "}," + gapElement("        ", full) + ",\n        " + fieldOpen + "}"}},
      {"after an item end", mode + "\r\n" + fieldA + "\r\n" + end + full + "\r\n" + finish, 1,
       {"\"marked\": false}," + gapElement("      ", full) + "\n    ]}"}},
      {"at the bound, held whole", mode + "\r\n" + fieldA + full + fieldA, 0,
       {fieldOpen + ", \"before\": \"" + full + "\"}"}},
      {"where the capture ends", mode + full + "yz", 1,
       {gapElement("      ", full) + "\n    ]}\n  ],\n  \"damage\": {\"offset\": " +
            std::to_string(mode.size() + kGapBytes + 2),
        "\"after\": \"yz\""}},
  };
  for (const GapCase& c : cases) {
    MemoryFileSystem files;
    const Exported exported = exportAs(files, c.capture, ExportFormat::Json);
    ASSERT_FALSE(exported.result.failure) << c.name;
    EXPECT_EQ(occurrences(exported.output, "{\"gap\": "), c.gaps) << c.name;
    for (const std::string& fragment : c.fragments) {
      EXPECT_NE(exported.output.find(fragment), std::string::npos)
          << c.name << ": " << fragment.substr(0, 200) << "\n" << exported.output.substr(0, 600);
    }
    EXPECT_EQ(rebuilt(files, exported.output), c.capture) << c.name;
  }
}

// `junk` counts from the end of the end record. Empty means that line ends are all there is, which
// is no damage, and `damageFirst` is then not looked at.
struct LineEndsCase {
  std::string_view name;
  std::string after;                   // what follows the transfer end
  std::optional<std::uint64_t> junk;   // where data-after-end stands, from the end record
  bool damageFirst;                    // the damage comes before "after"
};

TEST(CaptureExport, LineEndsAfterTheEndPastTheBoundAreHandedOnBeforeTheirDamage) {
  const std::string finish = makeRecord(0, 0, 0, "FF", {});
  // Filled in steps of two, so it is exactly kGapBytes long for an even bound; the offsets in the
  // table count on that.
  std::string pairs;
  while (pairs.size() < kGapBytes) pairs += "\r\n";
  // The place of "damage" shows when the line ends had to be let go. Up to the bound they are held
  // until the X is seen, so the damage is written first; past it "after" has been started already,
  // and the damage follows.
  const LineEndsCase cases[] = {
      {"at the bound, then data", pairs + "XY", kGapBytes, true},
      {"past the bound, then data", pairs + "\r\nXY", kGapBytes + 2, false},
      {"a few times the bound, then data", pairs + pairs + pairs + "\nX\r\n", 3 * kGapBytes + 1, false},
      {"a few times the bound alone", pairs + pairs + pairs + "\n", std::nullopt, true},
  };
  for (const LineEndsCase& c : cases) {
    const std::string capture = finish + c.after;
    MemoryFileSystem files;
    const Exported exported = exportAs(files, capture, ExportFormat::Json);
    ASSERT_FALSE(exported.result.failure) << c.name;
    ASSERT_EQ(exported.result.damage.has_value(), c.junk.has_value()) << c.name;
    const std::size_t after = exported.output.find("\n  \"after\": \"\\r\\n");
    ASSERT_NE(after, std::string::npos) << c.name;
    if (c.junk) {
      EXPECT_EQ(exported.result.damage->kind, "data-after-end") << c.name;
      EXPECT_EQ(exported.result.damage->offset, finish.size() + *c.junk) << c.name;
      const std::size_t damage = exported.output.find("\n  \"damage\": {\"offset\": " +
                                                      std::to_string(finish.size() + *c.junk));
      ASSERT_NE(damage, std::string::npos) << c.name;
      EXPECT_EQ(damage < after, c.damageFirst) << c.name;
    }
    EXPECT_EQ(rebuilt(files, exported.output), capture) << c.name;
  }
}

TEST(CaptureExport, CsvAndVcardLeaveGapsOutAsTheyLeaveBeforeOut) {
  const std::vector<std::string> records{
      makeRecord(1, 0, 0, "02", {0x00}), makeRecord(2, 0, 0, "00", {0x3B, 0x33}),
      makeRecord(4, 0xC0, 0, "00", {0x30, 0x33, 0x2D, 0x31}), makeRecord(0, 0x80, 0, "01", {}),
      makeRecord(0, 0, 0, "FF", {})};
  std::string plain;
  // The second form has 3 * kGapBytes + 5 NUL bytes in front and kGapBytes + 9 blanks after each
  // record, the last one included.
  std::string gapped(3 * kGapBytes + 5, '\0');
  for (const std::string& r : records) {
    plain += (plain.empty() ? "" : "\r\n") + r;
    gapped += r + std::string(kGapBytes + 9, ' ');
  }
  for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::Vcard}) {
    MemoryFileSystem files;
    const Exported want = exportAs(files, plain, format);
    const Exported got = exportAs(files, gapped, format);
    // Without this, two empty outputs would pass as equal.
    EXPECT_NE(want.output.find("03-1"), std::string::npos) << want.output;
    EXPECT_EQ(got.output, want.output);
  }
}

TEST(CaptureExport, CsvAndVcardKeepTheFirstFieldsOfAnItemPastTheBound) {
  std::string capture = makeRecord(1, 0, 0, "02", {0x00}) + "\r\n";
  auto text = [](std::size_t i) { return "F" + std::to_string(i); };
  // Three fields more than an item may keep, named F0, F1 and so on, so that the last one kept is
  // F followed by kItemFields - 1.
  for (std::size_t i = 0; i < tools::kItemFields + 3; ++i) {
    const std::string t = text(i);
    capture += makeRecord(static_cast<int>(t.size()), 0xC0, 0, "00",
                          std::vector<int>(t.begin(), t.end())) + "\r\n";
  }
  capture += makeRecord(0, 0, 0, "01", {}) + "\r\n" + makeRecord(0, 0, 0, "FF", {});
  MemoryFileSystem files;
  const Exported csv = exportAs(files, capture, ExportFormat::Csv);
  const std::size_t rowStart = csv.output.find("\r\n") + 2;
  const std::string header = csv.output.substr(0, rowStart);
  // The row has block, item, marked and then kItemFields columns; 3 + kItemFields columns have 2 +
  // kItemFields commas.
  EXPECT_EQ(occurrences(header, ","), 2 + tools::kItemFields);
  const std::string last = text(tools::kItemFields - 1);
  EXPECT_EQ(csv.output.substr(csv.output.size() - last.size() - 3), "," + last + "\r\n");
  EXPECT_EQ(occurrences(csv.output, "F"), tools::kItemFields);

  const Exported vcard = exportAs(files, capture, ExportFormat::Vcard);
  EXPECT_EQ(occurrences(vcard.output, "\r\nNOTE:F"), tools::kItemFields);
  EXPECT_NE(vcard.output.find("\r\nNOTE:" + last + "\r\nEND:VCARD\r\n"), std::string::npos);
}

// The export writes its output under the name given and syncs it; keeping
// an earlier file until the export is whole is the file system's part
// (ToolFileSystem, committed by the command only without a failure).
TEST(CaptureExport, AWriteFailureIsReportedAndAWholeExportSynced) {
  const std::string capture = makeRecord(1, 0, 0, "02", {0x00}) + "\r\n" + makeRecord(0, 0, 0, "FF", {});
  MemoryFileSystem files;
  files.put("C.VEL", capture);
  files.limitSize("OUT", 10);
  StopRequests stops;
  const tools::ExportResult full =
      tools::exportCapture(files, "C.VEL", "OUT", {ExportFormat::Json, false}, stops);
  ASSERT_TRUE(full.failure);
  EXPECT_EQ(full.failure->rfind("writing OUT: ", 0), 0u) << *full.failure;

  MemoryFileSystem roomy;
  roomy.put("C.VEL", capture);
  roomy.put("OUT", "an earlier export");
  const tools::ExportResult done =
      tools::exportCapture(roomy, "C.VEL", "OUT", {ExportFormat::Json, false}, stops);
  EXPECT_FALSE(done.failure);
  EXPECT_EQ(roomy.file("OUT").synced.rfind("{\n  \"format\"", 0), 0u);
  EXPECT_FALSE(roomy.file("OUT").open);
  EXPECT_EQ(roomy.names(), (std::vector<std::string>{"C.VEL", "OUT"}));
}

// Files in memory whose inputs are read 20 bytes at a time; in the reading
// that writes the output (`pass`: the first or, for CSV, whose first reading
// only measures the columns, the second reading of the capture since the
// output was created), a stop is requested at the sixth read, after the
// first item.
class StopAfterAnItem final : public ForwardingFileSystem {
 public:
  // `stops` is held by reference and has to outlive this object, and the object has to outlive the
  // inputs it opens, which refer back to it.
  StopAfterAnItem(StopRequests& stops, int pass) : stops_(stops), pass_(pass) {}
  MemoryFileSystem memory;
  Opened<OutputFile> create(const std::string& path) override {
    outputCreated_ = true;
    return memory.create(path);
  }
  Opened<InputFile> openForReading(const std::string& path) override {
    Opened<InputFile> opened = memory.openForReading(path);
    if (opened.failure) return opened;
    // The counter is not touched until the output exists, as && stops at the false flag. Equality,
    // not a minimum, picks out a single reading, so later ones run without a stop.
    const bool writing = outputCreated_ && ++opensSinceCreated_ == pass_;
    return {std::make_unique<Pieces>(std::move(opened.file), *this, writing), std::nullopt};
  }

 private:
  class Pieces final : public InputFile {
   public:
    Pieces(std::unique_ptr<InputFile> inner, StopAfterAnItem& owner, bool writing)
        : inner_(std::move(inner)), owner_(owner), writing_(writing) {}
    ReadResult read(char* buffer, std::size_t capacity) override {
      // Five reads of 20 bytes have given 100 bytes by then. An item with its mode record takes 15
      // + 19 + 13 = 47 bytes in the capture the stop case uses, so two items are through and the
      // third, which ends at byte 141, is not.
      if (writing_ && ++reads_ == 6) owner_.stops_.request(StopRequest::Terminate);
      return inner_->read(buffer, std::min<std::size_t>(capacity, 20));
    }

   private:
    const std::unique_ptr<InputFile> inner_;
    StopAfterAnItem& owner_;
    const bool writing_;
    int reads_ = 0;
  };

  FileSystem& inner() override { return memory; }
  StopRequests& stops_;
  const int pass_;
  bool outputCreated_ = false;
  int opensSinceCreated_ = 0;
};

// An output that fails is the export's failure whatever else ended the
// decoding: the capture ending early, a damaged record, a stop.
TEST(CaptureExport, AnOutputThatFailsIsTheFailureWhateverEndedTheDecoding) {
  const std::string telephone = record(": 01 00 00 02 00 FD") + "\r\n" +
                                record(": 03 C0 00 00 41 42 43 77") + "\r\n";
  const std::string itemEnd = record(": 00 00 00 01 FF") + "\r\n";
  struct Ending {
    std::string what;
    std::string capture;
    bool stop;
  };
  const Ending endings[] = {
      {"the capture ends between records", telephone + itemEnd, false},
      {"the capture ends inside a record", telephone + record(": 03 C0 00 00 41"), false},
      {"a damaged record", telephone + record(": 00 00 00 01 FE") + "\r\n", false},
      {"a stop", telephone + itemEnd + telephone + itemEnd + telephone + itemEnd, true},
  };
  struct Failing {
    std::string what;
    std::function<void(MemoryFileSystem&)> arrange;
  };
  // The limit of 10 bytes is met when the output is written out, while the refused sync comes
  // after the bytes have been accepted. Both are reported as a failure of writing OUT.
  const Failing failings[] = {
      {"at a write", [](MemoryFileSystem& files) { files.limitSize("OUT", 10); }},
      {"at the sync",
       [](MemoryFileSystem& files) {
         files.failSync("OUT", FileFailure{FatalError::DiskFull, "no space left on device"});
       }},
  };
  for (const Ending& e : endings) {
    for (const Failing& f : failings) {
      for (const auto& [format, name] : {std::pair{ExportFormat::Json, "json"},
                                         std::pair{ExportFormat::Csv, "csv"},
                                         std::pair{ExportFormat::Vcard, "vcard"}}) {
        const std::string what = e.what + ", the output failing " + f.what + ", " + name;
        StopRequests stops;
        StopAfterAnItem stopping(stops, format == ExportFormat::Csv ? 2 : 1);
        MemoryFileSystem plain;
        FileSystem& files = e.stop ? static_cast<FileSystem&>(stopping) : plain;
        // The capture and the arranged failure go into the file system that really holds the
        // files, which in the stop case lies inside the wrapper.
        MemoryFileSystem& memory = e.stop ? stopping.memory : plain;
        memory.put("C.VEL", e.capture);
        f.arrange(memory);
        const tools::ExportResult result =
            tools::exportCapture(files, "C.VEL", "OUT", {format, false}, stops);
        ASSERT_TRUE(result.failure) << what;
        EXPECT_EQ(result.failure->rfind("writing OUT: ", 0), 0u) << what << ": " << *result.failure;
      }
    }
  }
}

TEST(CaptureExport, JsonWrittenByHandBuildsRecordsInTheOrganizersLayout) {
  MemoryFileSystem files;
  // The document gives just kinds, marks and text: mode code, attributes, counts and checksums
  // come from the builder. "telephone" becomes code 00, "single-byte" attribute C0, "marked" 80 in
  // the item end, and the empty "finish" an end record without a line end after it.
  const std::string json = R"({"format": "velna-capture", "version": 1, "blocks": [
      {"kind": "telephone", "items": [{"marked": true, "fields": [{"kind": "single-byte", "text": "A"}]}]}],
      "finish": {}})";
  EXPECT_EQ(rebuilt(files, json), makeRecord(1, 0, 0, "02", {0x00}) + "\r\n" +
                                      makeRecord(1, 0xC0, 0, "00", {0x41}) + "\r\n" +
                                      makeRecord(0, 0x80, 0, "01", {}) + "\r\n" +
                                      makeRecord(0, 0, 0, "FF", {}));
}

TEST(CaptureExport, CsvOfATelephoneBookNamesItsColumnsAndQuotesWhereNeeded) {
  auto single = [](std::string_view text) {
    std::vector<int> data(text.begin(), text.end());
    return makeRecord(static_cast<int>(data.size()), 0xC0, 0, "00", data) + "\r\n";
  };
  const std::string capture = makeRecord(1, 0, 0, "02", {0x00}) + "\r\n" +
                              makeRecord(2, 0, 0, "00", {0x3B, 0x33}) + "\r\n" +
                              makeRecord(1, 0x80, 0, "00", {0xB1}) + "\r\n" + single("1,2") +
                              single("\"3\"") + makeRecord(0, 0x80, 0, "01", {}) + "\r\n" +
                              single("4") + makeRecord(0, 0, 0, "01", {}) + "\r\n" +
                              makeRecord(0, 0, 0, "FF", {});
  MemoryFileSystem files;
  const Exported exported = exportAs(files, capture, ExportFormat::Csv);
  EXPECT_FALSE(exported.result.damage);
  // Cells go by their place in the item, so the single-byte "4" of the second item stands under
  // "name", and the missing fields leave empty cells. The comma puts 1,2 in quotes; the field that
  // holds quotes has them doubled and gets a pair around it.
  EXPECT_EQ(exported.output,
            "block,item,marked,name,reading,field 3,field 4\r\n"
            "telephone,1,yes,山,ｱ,\"1,2\",\"\"\"3\"\"\"\r\n"
            "telephone,2,no,4,,,\r\n");
}

TEST(CaptureExport, HalfWidthKatakanaBecomeFullWidthWithTheirSoundMarks) {
  // The sound mark is a character of its own in half width: ﾀ and ﾞ join to ダ. Where there is no
  // joined form, as after ッ, at the start, or after a mark already used, it stays as the
  // full-width mark ゛. ASCII is left alone.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"ﾔﾏﾀﾞ ﾀﾛｳ", "ヤマダ タロウ"}, {"ﾊﾟﾋﾟﾌﾟ", "パピプ"}, {"ｳﾞｪ", "ヴェ"},
      {"ｯﾞ", "ッ゛"},                 {"ﾞｱ", "゛ア"},     {"AB-1", "AB-1"},
      {"ｶﾞﾞ", "ガ゛"}};
  for (const auto& [half, full] : cases) EXPECT_EQ(tools::fullWidthKatakana(half), full) << half;
}

TEST(CaptureExport, VcardMapsNumbersPostalCodesAndNotes) {
  auto single = [](std::string_view text) {
    std::vector<int> data;
    // Without the cast a byte such as E5 could become negative, and its token would be wrong.
    for (const char c : text) data.push_back(static_cast<unsigned char>(c));
    return makeRecord(static_cast<int>(data.size()), 0xC0, 0, "00", data) + "\r\n";
  };
  // 〒 is E5 and ℡ E3 in a single-byte field.
  const std::string capture =
      makeRecord(1, 0, 0, "02", {0x50}) + "\r\n" + makeRecord(2, 0, 0, "00", {0x3B, 0x33}) +
      "\r\n" + makeRecord(3, 0x80, 0, "00", {0xD4, 0x20, 0xCF}) + "\r\n" +
      single("\xE5" "101-0021 \xE3" "03-1234 FAX03-5678") +
      makeRecord(2, 0, 0, "00", {0x30, 0x21}) + "\r\n" + single("ext 12") +
      makeRecord(0, 0x80, 0, "01", {}) + "\r\n" + makeRecord(1, 0, 0, "02", {0x10}) + "\r\n" +
      single("memo") + makeRecord(0, 0, 0, "01", {}) + "\r\n" + makeRecord(0, 0, 0, "FF", {});
  MemoryFileSystem files;
  const Exported exported = exportAs(files, capture, ExportFormat::Vcard);
  // One card for two blocks: the memo block gives none. The first block is of business cards,
  // hence WORK. The number after 〒 becomes the postal code and the double-byte field after it the
  // street; "ext 12" is no telephone number and becomes a note; the mark of the item becomes the
  // category.
  EXPECT_EQ(exported.output,
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:山\r\nN:山;;;;\r\n"
            "X-PHONETIC-LAST-NAME:ヤ\r\nX-PHONETIC-FIRST-NAME:マ\r\n"
            "ADR:;;亜;;;101-0021;\r\nTEL;TYPE=VOICE,WORK:03-1234\r\nTEL;TYPE=FAX:03-5678\r\n"
            "NOTE:ext 12\r\nCATEGORIES:マーク付\r\nEND:VCARD\r\n");
}

struct EscapeCase {
  std::string_view name;
  std::string text;
  std::string_view kept;
  std::string shown;
};

TEST(EscapedControls, ControlsAndStrayBytesBecomeHexAndTextStays) {
  // Bytes that form no character are escaped singly: of 93 64 the 93 becomes \x93 and the 64 is a
  // plain d. A C1 control in UTF-8 is shown by its bytes, the direction override by its code
  // point. `kept` names single characters, so a lone LF stays as well as the CR LF, while the TAB
  // does not.
  const EscapeCase cases[] = {
      {"ESC c (a terminal reset)", "\x1B" "c", "", R"(\x1Bc)"},
      {"an OSC title", "\x1B]0;x\x07", "", R"(\x1B]0;x\x07)"},
      {"C1 bytes alone", "\x9B\x85", "", R"(\x9B\x85)"},
      {"C1 as UTF-8", "a\xC2\x9B" "b", "", R"(a\xC2\x9Bb)"},
      {"unit separator and delete", "\x1F\x7F", "", R"(\x1F\x7F)"},
      {"Shift-JIS that is no UTF-8", "\x82\xA0\x93\x64", "", R"(\x82\xA0\x93d)"},
      {"a character cut short", "\xE5\xB1", "", R"(\xE5\xB1)"},
      {"a right-to-left override", "a\xE2\x80\xAE" "b", "", R"(a\u202Eb)"},
      {"line ends not kept", "a\r\nb", "", R"(a\x0D\x0Ab)"},
      {"line ends kept, a TAB not", "a\r\nb\tc\n", "\r\n", "a\r\nb\\x09c\n"},
      {"a backslash stays", R"(C:\x1B\)", "", R"(C:\x1B\)"},
      {"printable UTF-8 stays", "山田 ﾀﾛｳ ℡〒", "", "山田 ﾀﾛｳ ℡〒"},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(tools::escapedControls(c.text, c.kept), c.shown) << c.name;
  }
}

TEST(CaptureExport, CsvShowsHostileModeCodesEscaped) {
  struct Case {
    std::string_view name;
    std::vector<std::string> codes;  // a block of each, with one item
    std::vector<std::string> rows;   // rows the CSV must hold
  };
  const Case cases[] = {
      {"ESC c (a terminal reset)", {"\x1B" "c"}, {R"(mode \x1Bc,1,no,A)"}},
      {"an OSC title over three blocks", {"\x1B]", "0;", "x\x07"},
       {R"(mode \x1B],1,no,A)", "mode 0;,1,no,A", R"(mode x\x07,1,no,A)"}},
      {"C1 bytes alone", {"\x9B\x85"}, {R"(mode \x9B\x85,1,no,A)"}},
      {"C1 as UTF-8 (CSI)", {"\xC2\x9B"}, {R"(mode \xC2\x9B,1,no,A)"}},
      {"unit separator and delete", {"\x1F\x7F"}, {R"(mode \x1F\x7F,1,no,A)"}},
      {"Shift-JIS that is no UTF-8", {"\x82\xFF"}, {R"(mode \x82\xFF,1,no,A)"}},
      {"line ends", {"\r\n"}, {R"(mode \x0D\x0A,1,no,A)"}},
  };
  for (const Case& c : cases) {
    std::string capture;
    for (const std::string& code : c.codes) {
      // tokenRecord works the checksum out from whatever hexValue makes of the code, so the record
      // passes the check and the raw bytes reach the CSV as the name of an unknown mode.
      capture += tokenRecord({"01", "00", "00", "02", code}) + "\r\n" +
                 makeRecord(1, 0xC0, 0, "00", {0x41}) + "\r\n" + makeRecord(0, 0, 0, "01", {}) +
                 "\r\n";
    }
    capture += makeRecord(0, 0, 0, "FF", {});
    MemoryFileSystem files;
    const Exported exported = exportAs(files, capture, ExportFormat::Csv);
    ASSERT_FALSE(exported.result.failure) << c.name;
    EXPECT_FALSE(exported.result.damage) << c.name;
    EXPECT_EQ(textFault(exported.output, true), "") << c.name << ": " << hexDump(exported.output);
    EXPECT_EQ(exported.output.rfind("block,item,marked,field 1\r\n", 0), 0u) << c.name;
    for (const std::string& row : c.rows) {
      EXPECT_NE(exported.output.find("\r\n" + row + "\r\n"), std::string::npos)
          << c.name << ": " << row << "\n" << exported.output;
    }
  }
}

// What the CSV or the vCard export writes for the events `feed` hands to a
// sink (twice for CSV: its shape, then its rows).
std::string itemExportOf(ExportFormat format, const std::function<void(tools::ExportSink&)>& feed) {
  MemoryFileSystem files;
  Opened<OutputFile> out = files.create("OUT");
  {
    tools::ExportWriter writer(*out.file);
    if (format == ExportFormat::Csv) {
      // The columns have to be known before the first row, so the events go to the shape first,
      // and the export takes it after `finish`. `feed` is called twice and must hand over the same
      // events both times.
      tools::CsvShape shape;
      feed(shape);
      shape.finish();
      tools::CsvExport csv(writer, shape, false);
      feed(csv);
      csv.finish();
    } else {
      tools::VcardExport vcard(writer);
      feed(vcard);
      vcard.finish();
    }
    EXPECT_FALSE(writer.close(false));
  }
  return files.content("OUT");
}

// The fields of one item, in their order.
struct ItemFields {
  std::vector<std::pair<FieldKind, std::string>> fields;
};

std::string exportedItems(ExportFormat format, const std::vector<OrganizerMode>& modes,
                          const std::vector<ItemFields>& items) {
  auto feed = [&](tools::ExportSink& sink) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      // `modes` must not be empty. With one mode the items share a single block; with several,
      // item i gets a block of its own with mode i, and the last mode serves any further items.
      const OrganizerMode mode = modes[std::min(i, modes.size() - 1)];
      if (i == 0 || modes.size() > 1) sink.block({mode, "00", {}});
      for (const auto& [kind, text] : items[i].fields) {
        tools::ExportField field;
        field.kind = kind;
        field.text = text;
        sink.field(field);
      }
      sink.itemEnd({});
    }
  };
  return itemExportOf(format, feed);
}

// What an item export writes for one telephone item whose double-byte,
// reading and single-byte fields all hold `text`. The decoder never hands
// over such text (it gives U+FFFD for what is no character); the exports
// keep their promise on their own.
std::string itemExport(ExportFormat format, const std::string& text) {
  return exportedItems(format, {OrganizerMode::Telephone},
                       {{{{FieldKind::Kanji, text}, {FieldKind::Reading, text}, {FieldKind::SingleByte, text}}}});
}

// The text of a vCard value as RFC 2426 escapes it.
std::string vcardValue(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // This works on text whose controls are escaped already, so the backslash of \x1B is doubled
    // in a vCard: \\x1B.
    if (c == '\\' || c == ',' || c == ';') out += '\\';
    out += c;
  }
  return out;
}

TEST(CaptureExport, CsvAndVcardShowHostileFieldTextEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x1B" "c", R"(\x1Bc)"},
      {"\x1B]0;x\x07", R"(\x1B]0;x\x07)"},
      {"\x9B", R"(\x9B)"},
      {"\xC2\x85", R"(\xC2\x85)"},
      {"\x1F\x7F", R"(\x1F\x7F)"},
      {"\x82\xA0", R"(\x82\xA0)"},
      {"a\r\nb", R"(a\x0D\x0Ab)"},
  };
  for (const auto& [text, shown] : cases) {
    const std::string csv = itemExport(ExportFormat::Csv, text);
    EXPECT_EQ(textFault(csv, true), "") << hexDump(text) << ": " << hexDump(csv);
    EXPECT_EQ(csv, "block,item,marked,name,reading,field 3\r\ntelephone,1,no," + shown + "," +
                       shown + "," + shown + "\r\n")
        << hexDump(text);

    const std::string vcard = itemExport(ExportFormat::Vcard, text);
    EXPECT_EQ(textFault(vcard, true), "") << hexDump(text) << ": " << hexDump(vcard);
    const std::string value = vcardValue(shown);
    // The double-byte field gives FN and N, the reading the phonetic name, and the single-byte
    // field, which holds no number here, the note.
    for (const std::string& line : {"FN:" + value, "N:" + value + ";;;;",
                                    "X-PHONETIC-LAST-NAME:" + value, "NOTE:" + value}) {
      EXPECT_NE(vcard.find("\r\n" + line + "\r\n"), std::string::npos)
          << hexDump(text) << ": " << line << "\n" << vcard;
    }
  }
}

// The lines of the card an item export writes for `item` of a block of
// `mode`, BEGIN, VERSION and END left out (no line of these is long enough
// to fold).
std::vector<std::string> cardLines(OrganizerMode mode, const ItemFields& item) {
  const std::string vcard = exportedItems(ExportFormat::Vcard, {mode}, {item});
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < vcard.size()) {
    const std::size_t end = vcard.find("\r\n", at);
    // Malformed output is returned as text in the list instead of failing here, so the comparison
    // in expectCards fails and prints it.
    if (end == std::string::npos) {
      lines.push_back("no CR LF after: " + vcard.substr(at));
      break;
    }
    lines.push_back(vcard.substr(at, end - at));
    at = end + 2;
  }
  if (lines.size() < 3 || lines[0] != "BEGIN:VCARD" || lines[1] != "VERSION:3.0" ||
      lines.back() != "END:VCARD") {
    return {"not one card: " + vcard};
  }
  return {lines.begin() + 2, lines.end() - 1};
}

constexpr FieldKind kKanji = FieldKind::Kanji;
constexpr FieldKind kReading = FieldKind::Reading;
constexpr FieldKind kSingle = FieldKind::SingleByte;

struct CardCase {
  std::string_view name;
  OrganizerMode mode;
  ItemFields item;
  std::vector<std::string> lines;  // of the card, between VERSION and END
};

void expectCards(const std::vector<CardCase>& cases) {
  for (const CardCase& c : cases) {
    EXPECT_EQ(cardLines(c.mode, c.item), c.lines) << c.name;
  }
}

TEST(CaptureExport, VcardTypesEveryNumber) {
  constexpr OrganizerMode kTel = OrganizerMode::Telephone;
  constexpr OrganizerMode kCards = OrganizerMode::BusinessCards;
  auto numbers = [](std::string text) { return ItemFields{{{kKanji, "名"}, {kSingle, text}}}; };
  const std::vector<std::string> named{"FN:名", "N:名;;;;"};
  auto with = [&](std::vector<std::string> lines) {
    lines.insert(lines.begin(), named.begin(), named.end());
    return lines;
  };
  // 090, 080 and 070, also written as +81-90, make CELL; 050 does not. Other numbers are HOME in
  // the telephone book and WORK on a business card. FAX goes before all of these and holds for the
  // next number only: "FAX 03-1 03-2" gives one FAX and one VOICE. Text other than such a label,
  // as in the number with an extension, keeps the whole field as a note as well.
  expectCards({
      {"a landline in the telephone book", kTel, numbers("03-3211-4567"),
       with({"TEL;TYPE=VOICE,HOME:03-3211-4567"})},
      {"a landline on a business card", kCards, numbers("03-3211-4567"),
       with({"TEL;TYPE=VOICE,WORK:03-3211-4567"})},
      {"090 with hyphens", kTel, numbers("090-1234-5678"), with({"TEL;TYPE=CELL:090-1234-5678"})},
      {"080 without hyphens", kTel, numbers("08012345678"), with({"TEL;TYPE=CELL:08012345678"})},
      {"070 after ℡", kCards, numbers("℡070-1111-2222"), with({"TEL;TYPE=CELL:070-1111-2222"})},
      {"a mobile number with the country code", kTel, numbers("+81-90-1234-5678"),
       with({"TEL;TYPE=CELL:+81-90-1234-5678"})},
      {"050 is no mobile number", kTel, numbers("050-1234-5678"),
       with({"TEL;TYPE=VOICE,HOME:050-1234-5678"})},
      {"a foreign number", kTel, numbers("+1-212-555-0100"),
       with({"TEL;TYPE=VOICE,HOME:+1-212-555-0100"})},
      {"FAX glued to its number", kCards, numbers("FAX0466-22-1235"),
       with({"TEL;TYPE=FAX:0466-22-1235"})},
      {"FAX as a word of its own", kTel, numbers("FAX 0466-22-1235"),
       with({"TEL;TYPE=FAX:0466-22-1235"})},
      {"FAX with a colon, before a mobile number", kTel, numbers("FAX:090-1234-5678"),
       with({"TEL;TYPE=FAX:090-1234-5678"})},
      {"TEL and FAX in one field", kCards, numbers("TEL03-1234 FAX03-5678 090-1-2"),
       with({"TEL;TYPE=VOICE,WORK:03-1234", "TEL;TYPE=FAX:03-5678", "TEL;TYPE=CELL:090-1-2"})},
      {"FAX types only the number after it", kTel, numbers("FAX 03-1 03-2"),
       with({"TEL;TYPE=FAX:03-1", "TEL;TYPE=VOICE,HOME:03-2"})},
      {"FAX without a number is a note", kTel, numbers("FAX"), with({"NOTE:FAX"})},
      {"FAX before a word is a note", kTel, numbers("FAX memo"), with({"NOTE:FAX memo"})},
      {"a number with an extension", kTel, numbers("06-6345-9012 内215"),
       with({"TEL;TYPE=VOICE,HOME:06-6345-9012", "NOTE:06-6345-9012 内215"})},
  });
}

TEST(CaptureExport, VcardNamesEveryCardAndSplitsTheName) {
  constexpr OrganizerMode kTel = OrganizerMode::Telephone;
  // The name is split at its first run of blanks, ASCII or full-width, and blanks around it are
  // dropped; the rest stays one part, as 太郎 次郎. vCard 3.0 requires both FN and N. Without a name N
  // is left empty, and FN falls back on the reading, then the first field, a number, another field
  // with text, and last the block and item number.
  expectCards({
      {"a name without a blank", kTel, {{{kKanji, "山田太郎"}, {kReading, "ﾔﾏﾀﾞ ﾀﾛｳ"}}},
       {"FN:山田太郎", "N:山田太郎;;;;", "X-PHONETIC-LAST-NAME:ヤマダ",
        "X-PHONETIC-FIRST-NAME:タロウ"}},
      {"an ASCII blank", kTel, {{{kKanji, "山田 太郎"}}}, {"FN:山田 太郎", "N:山田;太郎;;;"}},
      {"a full-width blank", kTel, {{{kKanji, "山田\u3000太郎"}, {kReading, "ﾔﾏﾀﾞﾀﾛｳ"}}},
       {"FN:山田\u3000太郎", "N:山田;太郎;;;", "X-PHONETIC-LAST-NAME:ヤマダタロウ"}},
      {"blanks around and between", kTel, {{{kKanji, "\u3000山田 \u3000太郎 次郎\u3000"}}},
       {"FN:山田 \u3000太郎 次郎", "N:山田;太郎 次郎;;;"}},
      {"escaped parts", kTel, {{{kKanji, "Smith, Jr; John"}}},
       {"FN:Smith\\, Jr\\; John", "N:Smith\\,;Jr\\; John;;;"}},
      {"no name: the reading", kTel, {{{kReading, "ﾔﾏﾀﾞ ﾀﾛｳ"}, {kSingle, "03-1"}}},
       {"FN:ヤマダ タロウ", "N:;;;;", "X-PHONETIC-LAST-NAME:ヤマダ", "X-PHONETIC-FIRST-NAME:タロウ",
        "TEL;TYPE=VOICE,HOME:03-1"}},
      {"no name nor reading: the first field", kTel, {{{kSingle, "see memo"}, {kSingle, "03-1"}}},
       {"FN:see memo", "N:;;;;", "NOTE:see memo", "TEL;TYPE=VOICE,HOME:03-1"}},
      {"a blank name and first field: the first number", kTel,
       {{{kKanji, "\u3000"}, {kSingle, "℡090-1-2"}}},
       {"FN:090-1-2", "N:;;;;", "TEL;TYPE=CELL:090-1-2"}},
      {"nothing else: a field with text", kTel, {{{kKanji, " "}, {kKanji, "メモ"}}},
       {"FN:メモ", "N:;;;;", "NOTE:メモ"}},
      {"no fields: the block and the item", kTel, {}, {"FN:telephone 1", "N:;;;;"}},
  });
}

TEST(CaptureExport, VcardFoldsALineLongerThan75BytesNeverInsideACharacter) {
  constexpr OrganizerMode kTel = OrganizerMode::Telephone;
  const std::string kanji24 = [] {
    std::string text;
    for (int i = 0; i < 24; ++i) text += "亜";
    return text;
  }();
  auto noted = [](std::string note) { return ItemFields{{{kKanji, "名"}, {kKanji, note}}}; };
  const std::vector<std::string> named{"FN:名", "N:名;;;;"};
  auto with = [&](std::vector<std::string> lines) {
    lines.insert(lines.begin(), named.begin(), named.end());
    return lines;
  };
  // The 75 bytes leave the CR LF out. "NOTE:" takes 5, so 70 letters fill a line; a continuation
  // starts with a blank and holds 74 more, which splits 150 letters into 70, 74 and 6. A kanji
  // takes 3 bytes: 23 of them reach 5 + 69 = 74, the 24th would end at 77, so it moves down whole
  // and the first line stays at 74.
  expectCards({
      {"75 bytes stay one line", kTel, noted(std::string(70, 'a')),
       with({"NOTE:" + std::string(70, 'a')})},
      {"76 bytes fold after 75", kTel, noted(std::string(71, 'a')),
       with({"NOTE:" + std::string(70, 'a'), " a"})},
      {"a character that would cross 75 goes to the next line", kTel, noted(kanji24),
       with({"NOTE:" + kanji24.substr(0, 23 * 3), " 亜"})},
      {"a long line folds more than once", kTel, noted(std::string(150, 'a')),
       with({"NOTE:" + std::string(70, 'a'), " " + std::string(74, 'a'), " " + std::string(6, 'a')})},
  });
}

TEST(CaptureExport, VcardTakesABusinessCardsCompanyAndTitle) {
  constexpr OrganizerMode kTel = OrganizerMode::Telephone;
  constexpr OrganizerMode kCards = OrganizerMode::BusinessCards;
  auto card = [](std::string company) {
    return ItemFields{{{kKanji, "中村健二"}, {kReading, "ﾅｶﾑﾗ"}, {kKanji, company}, {kKanji, "備考"}}};
  };
  const std::vector<std::string> person{"FN:中村健二", "N:中村健二;;;;", "X-PHONETIC-LAST-NAME:ナカムラ"};
  auto with = [&](std::vector<std::string> lines) {
    lines.insert(lines.begin(), person.begin(), person.end());
    lines.push_back("NOTE:備考");
    return lines;
  };
  // The double-byte line after the reading is split at its blanks: the first part is the company,
  // the last the title, and one between them the unit. A double-byte field after a postal code is
  // the street, so the company is then taken from the next one. In the telephone book such a line
  // is just a note.
  expectCards({
      {"company and title", kCards, card("株式会社ヴェルナ電機\u3000営業部長"),
       with({"ORG:株式会社ヴェルナ電機", "TITLE:営業部長"})},
      {"company, unit and title", kCards, card("株式会社ヴェルナ電機\u3000営業部 部長"),
       with({"ORG:株式会社ヴェルナ電機;営業部", "TITLE:部長"})},
      {"a company alone", kCards, card("\u3000ヴェルナ電機\u3000"), with({"ORG:ヴェルナ電機"})},
      {"escaped", kCards, card("A;B,C 代表"), with({"ORG:A\\;B\\,C", "TITLE:代表"})},
      {"the telephone book has no company line", kTel, card("ヴェルナ電機\u3000部長"),
       with({"NOTE:ヴェルナ電機\u3000部長"})},
      {"a street is no company", kCards,
       {{{kKanji, "中村"}, {kSingle, "〒101-0021"}, {kKanji, "外神田"}, {kKanji, "ヴェルナ電機 部長"}}},
       {"FN:中村", "N:中村;;;;", "ADR:;;外神田;;;101-0021;", "ORG:ヴェルナ電機", "TITLE:部長"}},
  });
}

TEST(CaptureExport, CsvHeadersNameWhatEveryItemHoldsThere) {
  using M = OrganizerMode;
  // Five fields are more than the named columns of the modes that have them, so the numbered ones
  // behind the names show too. Their number counts from the start of the item: after
  // "name,reading" comes field 3, not field 1.
  const ItemFields five{{{kKanji, "a"}, {kReading, "b"}, {kSingle, "c"}, {kSingle, "d"}, {kSingle, "e"}}};
  // Calendar has no names for its places. Two modes in one capture give numbers throughout, even
  // for the name and reading that the telephone book and the business cards have in common.
  const std::pair<std::vector<M>, std::string> cases[] = {
      {{M::Telephone}, "name,reading,field 3,field 4,field 5"},
      {{M::BusinessCards}, "name,reading,company and title,field 4,field 5"},
      {{M::Memo}, "text 1,text 2,text 3,text 4,text 5"},
      {{M::PrivateDictionary}, "reading,word,field 3,field 4,field 5"},
      {{M::UserCharacters}, "character,pattern,field 3,field 4,field 5"},
      {{M::Schedule}, "date and time,entry,field 3,field 4,field 5"},
      {{M::Calendar}, "field 1,field 2,field 3,field 4,field 5"},
      {{M::Telephone, M::BusinessCards}, "field 1,field 2,field 3,field 4,field 5"},
  };
  for (const auto& [modes, names] : cases) {
    const std::string csv = exportedItems(ExportFormat::Csv, modes, {five, five});
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "block,item,marked," + names) << names;
  }
}

}  // namespace
}  // namespace velna::testing
