// The Unix sockets that processes listen on, as Linux lists them in /proc, and the displays
// that such sockets are: how popnote tells that a text session's processes serve a desktop.
#ifndef POPNOTE_UNIX_SOCKETS_H_
#define POPNOTE_UNIX_SOCKETS_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/login_session.h"

namespace popnote {

// The paths of the listening sockets in `table`, the text of /proc/net/unix, by inode; an
// abstract socket's path starts with "@". Sockets without a path are left out.
std::map<uint64_t, std::string> ListeningSockets(std::string_view table);

// The inode of the socket that `link`, the target of a /proc/PID/fd link, names
// ("socket:[12345]"); 0 when it names none.
uint64_t SocketInode(std::string_view link);

// The displays that sockets at `paths` serve: an X server's /tmp/.X11-unix/XN (or its
// abstract twin) is display ":N", a Wayland compositor's wayland-N directly in the user's
// `runtime_folder` is "wayland-N". Of several, the first in `paths`.
SessionDisplays DisplaysOfSockets(const std::vector<std::string>& paths,
                                  const std::string& runtime_folder);

}  // namespace popnote

#endif  // POPNOTE_UNIX_SOCKETS_H_
