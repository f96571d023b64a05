// The cookie that GNOME's compositor writes for XWayland, which a program's environment
// does not always name (x_display_choice.h).
#ifndef POPNOTE_XWAYLAND_COOKIE_H_
#define POPNOTE_XWAYLAND_COOKIE_H_

#include <string>

namespace popnote {

// The newest of the cookies that GNOME's compositor writes for XWayland in
// `runtime_folder` (.mutter-Xwaylandauth.*: older ones stay behind from earlier logins),
// of this user's own regular files only; empty when there is none.
std::string NewestXWaylandAuthority(const std::string& runtime_folder);

}  // namespace popnote

#endif  // POPNOTE_XWAYLAND_COOKIE_H_
