// A capture as the exports see it: blocks, fields, item ends and the
// transfer end in the order the backup decodes them, each with the bytes
// that stood for it in the capture wherever build would not write exactly
// those; then the damage, if any, and the bytes after the last whole record.
// Nothing of unbounded size is held: long runs of bytes between records come
// as gaps of their own, the bytes after the records in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/field_records.h"
#include "backup/mode_records.h"

namespace velna::tools {

// Bytes between two records (or before the first) are held up to this many;
// the run of a longer one is handed on as gaps of exactly this many bytes
// each, as soon as a byte past them is read, and what is left (at most this
// many) stays the next record's `before`.
inline constexpr std::size_t kGapBytes = 64 * 1024;

// The longest record the backup reads: ':', the four header tokens, 255 data
// tokens (the largest count) and the checksum token.
inline constexpr std::size_t kLongestRecord = 1 + 2 * (4 + 255 + 1);

// The bytes of one record in the capture, where they differ from what build
// writes for the element: `before` the bytes between the previous record (or
// the start of the file) and its ':', after any gaps handed on, when they are
// not CR LF (nothing for the first record); `record` the record itself, ':'
// to its checksum token.
struct RecordBytes {
  std::optional<std::string> before;
  std::optional<std::string> record;
};

struct ExportBlock {
  std::optional<OrganizerMode> mode;  // none: a code outside the mode table
  std::string code;                   // the mode code as received
  RecordBytes bytes;
};

struct ExportField {
  FieldKind kind = FieldKind::SingleByte;
  // UTF-8, one code point per character: the character the listing shows,
  // or U+FFFD where that is no single Unicode character.
  std::string text;
  // Empty when the text alone gives every code back. Otherwise one entry per
  // character: empty where the text gives the code back, else the code in
  // upper-case hexadecimal ("E3" a single-byte code, "2D21" a pair).
  std::vector<std::string> codes;
  RecordBytes bytes;
};

struct ExportItemEnd {
  bool marked = false;
  RecordBytes bytes;
};

struct ExportDamage {
  std::uint64_t offset = 0;  // of the record or character the backup stopped at
  std::string kind;          // "checksum-error", ... (see export_decoder.h)
  std::string message;       // English
};

// The events, in the order of the capture. Fields that no item end follows
// before the next block or the end make an unfinished item. Every byte of the
// capture is in exactly one event, in the capture's order: the record
// events' bytes (the element's as build writes it, where RecordBytes has
// none), the gaps and the rest.
class ExportSink {
 public:
  virtual ~ExportSink() = default;
  virtual void block(const ExportBlock& block) = 0;
  virtual void field(const ExportField& field) = 0;
  virtual void itemEnd(const ExportItemEnd& end) = 0;
  virtual void transferEnd(const RecordBytes& bytes) = 0;
  // kGapBytes bytes that stand between two records, or before the first
  // record, damage or rest: where they stand among the record events.
  virtual void gap(std::string_view bytes) = 0;
  // Once at most, after the last record event and gap.
  virtual void damage(const ExportDamage& damage) = 0;
  // The bytes after the last whole record (a damaged record, what follows
  // an end), in pieces of any size, after any damage; except that the
  // damage "data-after-end" comes after the last piece when more than
  // kGapBytes line ends stand before the first byte it is about.
  virtual void rest(std::string_view bytes) = 0;
};

}  // namespace velna::tools
