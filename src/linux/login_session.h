// A login session as logind records it, and what popnote delivers to it when it runs
// outside any desktop.
#ifndef POPNOTE_LOGIN_SESSION_H_
#define POPNOTE_LOGIN_SESSION_H_

#include <sys/types.h>

#include <string>

namespace popnote {

struct LoginSession {
  std::string id;
  uid_t uid = 0;
  std::string type;           // "x11", "wayland", "tty", ...
  std::string session_class;  // "user", "greeter", "lock-screen", "background", ...
  std::string state;          // "online", "active" or "closing"
  std::string display;        // the X display of an X11 session; empty for others
  std::string tty;            // "pts/3", "tty2"; empty when it has no terminal
};

enum class Delivery { kNothing, kDialog, kTerminal };

// A user's session that is not closing gets the box: a graphical one (X11, or Wayland
// through XWayland) as a dialog, one with a terminal on it. A display manager's greeter, a
// lock screen, a closing session, and one with neither get nothing.
Delivery DeliveryTo(const LoginSession& session);

// The device of the session's terminal, such as /dev/pts/3; empty when logind's name for
// it is not a plain device name under /dev.
std::string TerminalDevice(const std::string& tty);

// How a delivery to the login sessions went.
struct DeliveryResult {
  int sessions = 0;  // the sessions that were to get the box
  int reached = 0;   // those whose box came up
  // The boxes whose processes still belong to the caller's own unit or process tree, and so
  // last only as long as the caller does: all of them where systemd is not the init.
  int with_caller = 0;
};

// 0 when at least one session got the box, else 1.
int ExitCodeOf(const DeliveryResult& result);

// Says how it went, to follow "cannot open the X display, and".
std::string DescriptionOf(const DeliveryResult& result);

}  // namespace popnote

#endif  // POPNOTE_LOGIN_SESSION_H_
