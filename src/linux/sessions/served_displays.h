// The displays that the processes of the login sessions serve, from the sockets they listen
// on as the kernel reports them: how root finds a desktop started from a text console, and
// a Wayland session's compositor that no environment names.
#ifndef POPNOTE_SERVED_DISPLAYS_H_
#define POPNOTE_SERVED_DISPLAYS_H_

#include <map>
#include <string>
#include <vector>

#include "sessions/login_session.h"
#include "untrusted/session_processes.h"

namespace popnote {

// The X display and the Wayland display (in the runtime folder of its user) whose sockets
// the processes of each console or Wayland session listen on (display_sockets.h), by
// session id; none for a session whose processes listen on neither, or cannot be read,
// which needs root. The kernel is asked once for all of them.
std::map<std::string, SessionDisplays> ServedDisplays(const std::vector<LoginSession>& sessions,
                                                      const SessionProcesses& processes);

}  // namespace popnote

#endif  // POPNOTE_SERVED_DISPLAYS_H_
