// Whose the server of an open display is. A session's dialog is started by root for the
// session's user, on a display that root found for that user: before GTK takes the
// display (and with it the modules and settings that the display's server hands out, which
// run as code in the dialog), the server at the other end of the connection must be root's
// or the user's own. It is asked of the kernel once connected, so that nobody can put a
// server of their own in its place between a look and the connection.
#ifndef POPNOTE_DISPLAY_SERVER_H_
#define POPNOTE_DISPLAY_SERVER_H_

#include <gdk/gdk.h>

namespace popnote {

// Whether `display`'s connection is a local socket whose server runs as root or as the
// user this process runs as.
bool ServerIsRootOrOwn(GdkDisplay* display);

}  // namespace popnote

#endif  // POPNOTE_DISPLAY_SERVER_H_
