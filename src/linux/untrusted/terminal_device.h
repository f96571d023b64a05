// The terminal of a login session, from logind's name for it, which comes from whatever
// program logged the user in: used only when it is a plain device name under /dev, and
// taken only when what is opened there, as the session's user, is a terminal.
#ifndef POPNOTE_TERMINAL_DEVICE_H_
#define POPNOTE_TERMINAL_DEVICE_H_

#include <string>

namespace popnote {

// The device of the session's terminal, such as /dev/pts/3; empty when logind's name for
// it (`tty`, such as "pts/3") is not a plain device name under /dev.
std::string TerminalDevice(const std::string& tty);

// The terminal `tty`, opened for writing without becoming this process's controlling
// terminal and without blocking; -1 when it cannot be opened or is no terminal.
int OpenTerminal(const std::string& tty);

}  // namespace popnote

#endif  // POPNOTE_TERMINAL_DEVICE_H_
