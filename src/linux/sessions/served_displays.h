// The displays that the processes of a login session serve, read from /proc: how root
// finds a desktop started from a text console, and a Wayland session's compositor that no
// environment names.
#ifndef POPNOTE_SERVED_DISPLAYS_H_
#define POPNOTE_SERVED_DISPLAYS_H_

#include "sessions/login_session.h"
#include "sessions/session_records.h"

namespace popnote {

// The X display and the Wayland display (in the runtime folder of its user) whose sockets
// one of the processes of `session` listens on (unix_sockets.h), when it is a console
// session or a Wayland one; none when they listen on neither, or cannot be read, which
// needs root.
SessionDisplays ServedDisplays(const LoginSession& session, const SessionProcesses& processes);

}  // namespace popnote

#endif  // POPNOTE_SERVED_DISPLAYS_H_
