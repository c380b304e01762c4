// What a live backup's receive loop shows on the console while it receives:
// a "#" for every item acknowledged, and the notes of some blocks.
#pragma once

#include <string_view>

#include "base/console/console.h"
#include "backup/receive_listener.h"
#include "link/wire.h"

namespace velna {

// `console` must outlive it.
class ReceiveScreen final : public ReceiveListener {
 public:
  explicit ReceiveScreen(Console& console) : console_(console) {}
  void blockOpened(const BlockStart& block) override {
    if (!block.note.empty()) console_.writeLine(block.note);
  }
  void fieldStarted(FieldKind /*kind*/, bool /*listed*/) override {}
  void fieldCharacter(std::string_view /*high*/, std::string_view /*low*/) override {}
  void fieldCharacters(const FieldRun& /*run*/) override {}
  void fieldEnded(bool /*checksumOk*/) override {}
  void itemEnded(bool /*marked*/) override {
    console_.write(std::string_view(&wire::kAcknowledge, 1));
  }

 private:
  Console& console_;
};

}  // namespace velna
