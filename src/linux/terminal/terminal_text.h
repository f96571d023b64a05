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
std::string TerminalText(std::string_view text, std::string_view caption);

}  // namespace popnote

#endif  // POPNOTE_TERMINAL_TEXT_H_
