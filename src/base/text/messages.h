// The programs' messages in the user's language: the command mode, the
// tools, their refusals and every --help. The English text is the message
// itself (the catalogue's msgid); the catalogue "velna" (po/ja.po) holds its
// Japanese. The menu program's fixed texts (texts.h) are not messages.
// Linux reads the catalogue through gettext, as GNU programs do (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG; the C locale gives English); Windows has it
// built into the program and follows the user's UI language (LANGUAGE, when
// set, first).
// Every message comes back as Shift-JIS, the program's inside encoding,
// and reaches the user through the same TextCodec as every other text:
// tr for a text made of Shift-JIS parts (the command mode's lines, with
// their file names), trLocal for one whose parts are outside text already
// (a --help, a refusal naming an argument as it was typed).
// Wrapping a message and translating it: HACKING.md, "Messages and their
// Japanese".
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace velna {

// Opens the catalogue for the rest of the run: after setlocale(LC_ALL, ""),
// before the first message. On Linux the catalogue is looked for under
// ../share/locale beside the program's own file (the build tree and an
// installed tree alike), else in the system's locale folder.
void openMessages();

// The message `english` in the user's language, as Shift-JIS; `english`
// itself when the catalogue is not open or has no translation of it.
[[nodiscard]] std::string tr(std::string_view english);

// tr's translation in the locale's encoding (TextCodec::forLocale().toOutside);
// without one, `english` as the source writes it (ASCII, or UTF-8 for a
// Japanese word in it).
[[nodiscard]] std::string trLocal(std::string_view english);

// The form of a message that counts `count` things: `singular` or `plural`
// in English, the catalogue's form for `count` otherwise.
[[nodiscard]] std::string trn(std::string_view singular, std::string_view plural,
                              unsigned long count);

// trn's text in the locale's encoding.
[[nodiscard]] std::string trnLocal(std::string_view singular, std::string_view plural,
                                   unsigned long count);

// Marks a message that a table holds, to be translated where it is shown
// (tr of the table's text); returns it unchanged.
[[nodiscard]] constexpr std::string_view trLater(std::string_view english) { return english; }

// `pattern` with %1, %2, ... replaced by the values in that order (a
// translation may place them elsewhere); "%%" is one '%'. A number without
// a value stays as it is.
[[nodiscard]] std::string fill(std::string_view pattern,
                               std::initializer_list<std::string_view> values);

}  // namespace velna
