// Which X displays a box on a Wayland desktop tries. A compositor without the overlay
// layer (GNOME) keeps a box above other windows only as an X window through XWayland, but
// a program's environment does not always say where XWayland is: GNOME starts it on
// demand, and a program started before that, or by a service, may have WAYLAND_DISPLAY
// alone, or an X authority without XWayland's cookie.
#ifndef POPNOTE_X_DISPLAY_CHOICE_H_
#define POPNOTE_X_DISPLAY_CHOICE_H_

#include <string>
#include <vector>

namespace popnote {

// An X display and the file of its authority, as DISPLAY and XAUTHORITY name them; an
// empty authority is Xlib's default, ~/.Xauthority.
struct XDisplay {
  std::string display;
  std::string authority;

  bool operator==(const XDisplay& other) const {
    return display == other.display && authority == other.authority;
  }
};

// The displays to try when the environment's own (`own`) did not open: the one that the
// user's systemd manager holds (`managers`, where GNOME puts XWayland's), with the
// manager's authority, else the environment's; then each of the two displays with the
// newest authority that GNOME's compositor wrote for XWayland (`xwayland_authority`,
// empty when there is none). Each once, `own` never again; none without a display.
std::vector<XDisplay> FurtherXDisplays(const XDisplay& own, const XDisplay& managers,
                                       const std::string& xwayland_authority);

}  // namespace popnote

#endif  // POPNOTE_X_DISPLAY_CHOICE_H_
