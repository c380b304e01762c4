// The console when standard input and output are not both terminals: lines
// and single bytes from the input, the screen's bytes (converted by the
// codec, each line end as CR LF, width 80) on the output. The same bytes on
// every system; the ends themselves are StreamEnds.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/console/console.h"
#include "base/console/console_keys.h"
#include "base/console/console_render.h"
#include "base/console/console_stream_ends.h"
#include "base/text/text_codec.h"

namespace velna {

class StreamConsole final : public Console {
 public:
  static constexpr int kWidth = 80;
  // A line keeps at most this many Shift-JIS bytes; the rest is dropped.
  static constexpr std::size_t kLongestLine = 255;

  // `ends` are the input and the output; their waits wake at a stop
  // request. Text is converted with `codec`.
  StreamConsole(std::unique_ptr<StreamEnds> ends, TextCodec codec);
  StreamConsole(const StreamConsole&) = delete;
  StreamConsole& operator=(const StreamConsole&) = delete;

  void attach(ProgramEnd& end) override { end_ = &end; }
  // Clears nothing; a line end when the cursor is not at the start of a
  // line, so that what follows starts a line of its own.
  void clearScreen() override;
  void write(std::string_view text) override;
  void writeLine(std::string_view text) override;
  void beep() override;
  // The next line of the input: LF ends it, a CR before the LF is dropped,
  // the last line may lack its LF. Converted to Shift-JIS character by
  // character (a character without a CP932 form is dropped with the bell)
  // and echoed with a line end, as a terminal shows it. At the end of the
  // input: fatalError(InputPastEndOfFile), unless a stop request is pending
  // (it is honoured first).
  [[nodiscard]] std::string readLine() override;
  // One byte of the input as it is, or empty when none is there yet; at the
  // end of the input the program ends (endProgram).
  [[nodiscard]] std::string pollKey() override;
  [[nodiscard]] std::string waitKey() override;
  // Drops the input read so far and all that is there now.
  void discardKeys() override;
  [[nodiscard]] bool interactive() const override { return false; }

 private:
  // Reads once into the buffer; blocking waits for input or a stop request.
  void fill(bool blocking);
  // The input has ended: a pending stop request is honoured, else endProgram.
  [[noreturn]] void endOfInput();
  [[nodiscard]] std::string toShiftJis(std::string_view outside);
  [[nodiscard]] ProgramEnd& end() const;

  const std::unique_ptr<StreamEnds> ends_;
  ProgramEnd* end_ = nullptr;
  ScreenRenderer renderer_;
  const InputEncoding encoding_;
  std::string input_;
  bool ended_ = false;
};

}  // namespace velna
