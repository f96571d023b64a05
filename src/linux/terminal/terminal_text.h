// The box as text for a terminal of a login session, written in the manner of wall(1).
#ifndef POPNOTE_TERMINAL_TEXT_H_
#define POPNOTE_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

namespace popnote {

// The bytes written to a terminal for the box: a line naming the caption, then the box's
// text, each line ended by CR LF, as a terminal needs when nothing translates LF. The
// text's line ends are CR LF, LF or CR LF's LF alone. No other control character reaches
// the terminal as itself, so that a message can never drive another user's terminal: a C0
// character shows as ^ and its letter (ESC as ^[), DEL as ^?, a C1 character as M-^ and
// its letter, a byte that starts no UTF-8 character as U+FFFD. A tab stays a tab.
//
// A terminal that does not take UTF-8 (`utf8` false) gets ASCII alone: each character
// beyond it, and each byte that starts none, is written as "?". There a byte from 0x80 to
// 0x9F, even inside a valid character such as "\xC3\x9B", would be a control of its own.
std::string TerminalText(std::string_view text, std::string_view caption, bool utf8);

// Whether the locale `name`, such as "de_DE.UTF-8" (language, territory, character set
// and modifier, as in LC_ALL, LC_CTYPE or LANG), writes UTF-8; the C and POSIX locales and
// a name without a character set do not.
bool LocaleIsUtf8(std::string_view name);

}  // namespace popnote

#endif  // POPNOTE_TERMINAL_TEXT_H_
