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
  std::string seat;           // "seat0"; empty for a session on no seat, such as ssh's
  bool remote = false;        // logged in from another machine
};

// The displays of a session's desktop: an X display (":0") and a Wayland display (a
// socket's name in the user's runtime folder, "wayland-1"); either may be empty.
struct SessionDisplays {
  std::string x;
  std::string wayland;

  bool Empty() const { return x.empty() && wayland.empty(); }
};

// What a session gets: a dialog, its terminal the text, both or neither.
struct Delivery {
  bool dialog = false;
  bool terminal = false;
};

// A user's session that is not closing gets the box: a graphical one (X11 or Wayland) as a
// dialog, one with a terminal on it as text. A text session at the machine's own console
// (on a seat, not remote) whose processes serve a desktop, `served` (an X server started
// with startx, a Wayland compositor started from the console), gets the dialog there too,
// as the desktop covers its terminal. A display manager's greeter, a lock screen, a
// closing session, and one with none of these get nothing; so does a remote session's
// display, which is the user's own machine's.
Delivery DeliveryTo(const LoginSession& session, const SessionDisplays& served);

// A text session at the machine's own console, which may have started a desktop.
bool IsConsoleSession(const LoginSession& session);

// How a delivery to the login sessions went.
struct DeliveryResult {
  int sessions = 0;  // the sessions that were to get the box
  int reached = 0;   // those whose box came up
  // The dialogs whose processes still belong to the caller's own unit or process tree, and
  // so last only as long as the caller does: all of them where systemd is not the init.
  int with_caller = 0;
};

// 0 when at least one session got the box, else 1.
int ExitCodeOf(const DeliveryResult& result);

// Says how it went, to follow "cannot open the X display, and".
std::string DescriptionOf(const DeliveryResult& result);

}  // namespace popnote

#endif  // POPNOTE_LOGIN_SESSION_H_
