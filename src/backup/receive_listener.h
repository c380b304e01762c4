// What the record handlers of a backup decoded, told while they decode it:
// to the listing, to the screen's marks of a live backup, and to the tools
// that turn a stored capture into other forms.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "base/files/program_file.h"
#include <utility>

namespace velna {

enum class FieldKind {
  Kanji,       // attributes 00-1F: pairs of tokens per character
  Reading,     // attributes 80-9F: one token per character, "読み;" prefix
  SingleByte,  // attributes C0-FF: one token per character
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
  // Whole characters of the current field, their tokens as received one
  // after another (four characters each when `doubleByte`, else two); by
  // default told as fieldCharacter one at a time.
  virtual void fieldCharacters(std::string_view tokens, bool doubleByte) {
    const std::size_t each = doubleByte ? 4 : 2;
    for (std::size_t at = 0; at + each <= tokens.size(); at += each) {
      if (doubleByte) {
        fieldCharacter(tokens.substr(at, 2), tokens.substr(at + 2, 2));
      } else {
        fieldCharacter({}, tokens.substr(at, 2));
      }
    }
  }
  // The current field's line ends: after its data and before its checksum
  // token, unless it had no data or an odd count of double-byte tokens (the
  // next text then continues the line).
  virtual void fieldLineEnded() {}
  // The current field's checksum token has been read.
  virtual void fieldEnded(bool checksumOk) = 0;
  // An item-end record whose checksum is right.
  virtual void itemEnded(bool marked) = 0;
  // The first failure of what this listener writes; the receive loop ends
  // with it right after the event that met it.
  [[nodiscard]] virtual const std::optional<FileIoFailure>& failure() const { return kNoFailure; }

 protected:
  static inline const std::optional<FileIoFailure> kNoFailure{};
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
  void fieldCharacters(std::string_view tokens, bool doubleByte) override {
    tell([&](ReceiveListener& l) { l.fieldCharacters(tokens, doubleByte); });
  }
  void fieldLineEnded() override {
    tell([&](ReceiveListener& l) { l.fieldLineEnded(); });
  }
  void fieldEnded(bool checksumOk) override {
    tell([&](ReceiveListener& l) { l.fieldEnded(checksumOk); });
  }
  void itemEnded(bool marked) override {
    tell([&](ReceiveListener& l) { l.itemEnded(marked); });
  }
  [[nodiscard]] const std::optional<FileIoFailure>& failure() const override {
    return failed_ != nullptr ? failed_->failure() : kNoFailure;
  }

 private:
  template <typename Event>
  void tell(const Event& event) {
    for (ReceiveListener* listener : listeners_) {
      if (failed_ != nullptr) return;
      event(*listener);
      if (listener->failure()) failed_ = listener;
    }
  }

  const std::vector<ReceiveListener*> listeners_;
  ReceiveListener* failed_ = nullptr;  // the first listener that failed
};

}  // namespace velna
