#include "dialog/display_server.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-client.h>

namespace popnote {
namespace {

// The socket of the connection to the display's server; -1 when there is none to ask.
int ConnectionOf(GdkDisplay* display) {
  if (GDK_IS_X11_DISPLAY(display)) {
    return ConnectionNumber(gdk_x11_display_get_xdisplay(display));
  }
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    return wl_display_get_fd(gdk_wayland_display_get_wl_display(display));
  }
  return -1;
}

}  // namespace

bool ServerIsRootOrOwn(GdkDisplay* display) {
  const int connection = ConnectionOf(display);
  sockaddr_storage address{};
  socklen_t address_size = sizeof address;
  ucred server{};
  socklen_t server_size = sizeof server;
  // Over TCP the kernel knows nobody at the other end.
  return connection >= 0 &&
         getsockname(connection, reinterpret_cast<sockaddr*>(&address), &address_size) == 0 &&
         address.ss_family == AF_UNIX &&
         getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &server, &server_size) == 0 &&
         (server.uid == 0 || server.uid == getuid());
}

}  // namespace popnote
