// What the record handlers of a backup decoded, told while they decode it:
// to the listing, to the screen's marks of a live backup, and to the tools
// that turn a stored capture into other forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files/program_file.h"

namespace velna {

enum class FieldKind {
  Kanji,       // attributes 00-1F: pairs of tokens per character
  Reading,     // attributes 80-9F: one token per character, "読み;" prefix
  SingleByte,  // attributes C0-FF: one token per character
};

// Whole characters of a field, as read at once.
struct FieldRun {
  // Their tokens as received, one after another: four characters a
  // character when `doubleByte` (its high and low token), else two.
  std::string_view tokens;
  // hexValue of each token, in the same order.
  const std::int16_t* values;
  bool doubleByte;
  // The field's line ends after them: they are its last, and it has no odd
  // count of double-byte tokens (whose line the next text continues).
  bool endsLine;
};

// A field read whole at once: the reader held its data and its checksum (a
// stored capture's buffer).
struct WholeField {
  FieldKind kind;
  bool listed;     // as fieldStarted's
  FieldRun run;    // every character of it
  bool checksumOk;
};

// A block that a mode record opened.
struct BlockStart {
  std::string_view modeCode;  // the code it was judged by (the latest, as received)
  std::string_view heading;   // the listing's line for it; may be empty
  std::string_view note;      // the screen's line for it; may be empty
};

class ReceiveListener {
 public:
  virtual ~ReceiveListener() = default;
  // A mode record whose checksum is right, also one whose code ends the
  // transfer with a mode error.
  virtual void blockOpened(const BlockStart& block) = 0;
  // A field record of a field kind: its data tokens follow. `listed`: the
  // listing shows its characters (not a single-byte or reading field's
  // while userCharMode is on).
  virtual void fieldStarted(FieldKind kind, bool listed) = 0;
  // One character of the current field, its tokens as received: a Kanji
  // character as its high and low token, any other as `low` alone (`high`
  // empty).
  virtual void fieldCharacter(std::string_view high, std::string_view low) = 0;
  // Whole characters of the current field; by default told as
  // fieldCharacter one at a time.
  virtual void fieldCharacters(const FieldRun& run) {
    const std::string_view tokens = run.tokens;
    const std::size_t each = run.doubleByte ? 4 : 2;
    for (std::size_t at = 0; at + each <= tokens.size(); at += each) {
      if (run.doubleByte) {
        fieldCharacter(tokens.substr(at, 2), tokens.substr(at + 2, 2));
      } else {
        fieldCharacter({}, tokens.substr(at, 2));
      }
    }
  }
  // The current field's checksum token has been read.
  virtual void fieldEnded(bool checksumOk) = 0;
  // A whole field; by default told as fieldStarted, fieldCharacters (when it
  // has characters) and fieldEnded.
  virtual void fieldRead(const WholeField& field) {
    fieldStarted(field.kind, field.listed);
    if (!field.run.tokens.empty()) fieldCharacters(field.run);
    fieldEnded(field.checksumOk);
  }
  // An item-end record whose checksum is right.
  virtual void itemEnded(bool marked) = 0;
  // The first failure of what this listener writes (none for a listener
  // that cannot fail); the receive loop ends with it right after the event
  // that met it.
  [[nodiscard]] const std::optional<FileIoFailure>& failure() const { return *failure_; }

 protected:
  ReceiveListener() = default;
  ReceiveListener(const ReceiveListener&) = delete;
  ReceiveListener& operator=(const ReceiveListener&) = delete;
  // From now on failure() is `kept`, which must outlive the listener: where
  // a listener that writes a file keeps the file's first failure.
  void failuresIn(const std::optional<FileIoFailure>& kept) { failure_ = &kept; }

 private:
  static const std::optional<FileIoFailure> kNoFailure;
  const std::optional<FileIoFailure>* failure_ = &kNoFailure;
};

// Tells each of `listeners` every event, in their order; once one of them
// has failed, none is told anything more, so that nothing follows the
// failure. The listeners must outlive the fan-out.
class ReceiveListeners final : public ReceiveListener {
 public:
  explicit ReceiveListeners(std::vector<ReceiveListener*> listeners)
      : listeners_(std::move(listeners)) {}
  void blockOpened(const BlockStart& block) override {
    tell([&](ReceiveListener& l) { l.blockOpened(block); });
  }
  void fieldStarted(FieldKind kind, bool listed) override {
    tell([&](ReceiveListener& l) { l.fieldStarted(kind, listed); });
  }
  void fieldCharacter(std::string_view high, std::string_view low) override {
    tell([&](ReceiveListener& l) { l.fieldCharacter(high, low); });
  }
  void fieldCharacters(const FieldRun& run) override {
    tell([&](ReceiveListener& l) { l.fieldCharacters(run); });
  }
  void fieldEnded(bool checksumOk) override {
    tell([&](ReceiveListener& l) { l.fieldEnded(checksumOk); });
  }
  void fieldRead(const WholeField& field) override {
    tell([&](ReceiveListener& l) { l.fieldRead(field); });
  }
  void itemEnded(bool marked) override {
    tell([&](ReceiveListener& l) { l.itemEnded(marked); });
  }

 private:
  template <typename Event>
  void tell(const Event& event) {
    if (failure()) return;
    for (ReceiveListener* listener : listeners_) {
      event(*listener);
      if (listener->failure()) {
        failuresIn(listener->failure());
        return;
      }
    }
  }

  const std::vector<ReceiveListener*> listeners_;
};

}  // namespace velna
