// What the program's ending needs of the console: a place to show its report
// and the key that lets it go. The console implements it (console.h), whose
// contract each call keeps; texts are Shift-JIS bytes.
#pragma once

#include <string>
#include <string_view>

namespace velna {

class EndingScreen {
 public:
  virtual void write(std::string_view text) = 0;
  virtual void writeLine(std::string_view text) = 0;
  [[nodiscard]] virtual std::string waitKey() = 0;
  virtual void discardKeys() = 0;
  [[nodiscard]] virtual bool interactive() const = 0;

 protected:
  ~EndingScreen() = default;
};

}  // namespace velna
