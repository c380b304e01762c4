// The control bytes the consoles give meaning to, on input and on output.
#pragma once

namespace velna::console_chars {

inline constexpr char kBel = '\x07';
inline constexpr char kBs = '\x08';
inline constexpr char kTab = '\t';
inline constexpr char kLf = '\n';
inline constexpr char kCr = '\r';
inline constexpr char kEsc = '\x1B';
inline constexpr char kDel = '\x7F';

}  // namespace velna::console_chars
