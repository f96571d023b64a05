// The displays that the sockets a session's processes listen on serve: how popnote tells
// that a text session's processes serve a desktop, and whose that desktop is.
#ifndef POPNOTE_DISPLAY_SOCKETS_H_
#define POPNOTE_DISPLAY_SOCKETS_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "sessions/login_session.h"

namespace popnote {

// A listening socket as the kernel reports it (untrusted/listening_sockets.h).
struct ServedSocket {
  std::string address;              // a path, or "@" and a name in the abstract namespace
  std::optional<uid_t> owner;       // who made the socket
  std::optional<uid_t> file_owner;  // for a path: whose the file there is, if it is this socket
};

// The display that a socket at `address` would serve, whoever made it: an X server's
// /tmp/.X11-unix/XN (or its abstract twin) is display ":N", a Wayland compositor's
// wayland-N directly in the user's `runtime_folder` is "wayland-N"; none for any other.
SessionDisplays DisplayAt(const std::string& address, const std::string& runtime_folder);

// The displays that `sockets` serve for the user `uid` (DisplayAt). A socket counts only when root
// or the user made it, and one at a path only while the file there is that socket and root's or the
// user's: anyone may put a socket in /tmp/.X11-unix, and a display served by another user would be
// that user's to read and to steer. Of several, the first in the order of addresses.
SessionDisplays DisplaysOfSockets(std::vector<ServedSocket> sockets, uid_t uid,
                                  const std::string& runtime_folder);

}  // namespace popnote

#endif  // POPNOTE_DISPLAY_SOCKETS_H_
