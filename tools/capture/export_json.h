// The JSON export: the whole capture, lossless, in the form the README's
// "The JSON form" gives ({"format": "velna-capture", "version": 1, "blocks":
// [...], "finish"?, "damage"?, "after"?}). A record's bytes appear
// ("before", "record") only where they differ from what build writes; a gap
// (export_events.h) is an element of its own in the innermost array open
// where it stands. Byte strings hold one character per byte, the byte's
// value as its code point. Written as the events arrive; "damage" follows
// "after" when the decoder tells it last (export_events.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "capture/export_events.h"
#include "capture/export_writer.h"

namespace velna::tools {

inline constexpr std::string_view kJsonFormatName = "velna-capture";
inline constexpr int kJsonFormatVersion = 1;

// JSON names of the field kinds.
[[nodiscard]] std::string_view jsonKindName(FieldKind kind);

class JsonExport final : public ExportSink {
 public:
  explicit JsonExport(ExportWriter& out);
  void block(const ExportBlock& block) override;
  void field(const ExportField& field) override;
  void itemEnd(const ExportItemEnd& end) override;
  void transferEnd(const RecordBytes& bytes) override;
  void gap(std::string_view bytes) override;
  void damage(const ExportDamage& damage) override;
  void rest(std::string_view bytes) override;
  // Ends the document.
  void finish();

 private:
  void openBlock();
  void closeBlock();
  void openItem();
  void closeItem(bool ended, bool marked, const RecordBytes& bytes);
  void closeBlocks();
  void closeAfter();
  void element(bool& first, std::string_view indent);

  ExportWriter& out_;
  bool blocksOpen_ = true;
  bool blockOpen_ = false;
  bool itemOpen_ = false;
  bool firstBlock_ = true;
  bool firstItem_ = true;
  bool firstField_ = true;
  bool afterOpen_ = false;
  std::string scratch_;  // a field, a gap or a piece of the rest, as written
};

// The events of the blocks of one mode, handed on to `inner`: their block
// records, fields, item ends and the gaps among them. The other blocks, the
// transfer end, the damage and the bytes after the records are left out, so
// that a JSON export through it is the document of those blocks alone and
// without "finish": build makes of it a capture of those blocks alone,
// adding the transfer end.
class BlockEvents final : public ExportSink {
 public:
  // `inner` must outlive the filter.
  BlockEvents(ExportSink& inner, OrganizerMode mode) : inner_(inner), mode_(mode) {}
  void block(const ExportBlock& block) override;
  void field(const ExportField& field) override;
  void itemEnd(const ExportItemEnd& end) override;
  void transferEnd(const RecordBytes&) override { inside_ = false; }
  void gap(std::string_view bytes) override;
  void damage(const ExportDamage&) override { inside_ = false; }
  void rest(std::string_view) override {}

 private:
  ExportSink& inner_;
  OrganizerMode mode_;
  bool inside_ = false;  // the events are of a block of mode_
};

}  // namespace velna::tools
