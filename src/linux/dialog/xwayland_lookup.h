// Where XWayland is on a desktop whose programs were not all told (x_display_choice.h):
// what the user's systemd manager holds.
#ifndef POPNOTE_XWAYLAND_LOOKUP_H_
#define POPNOTE_XWAYLAND_LOOKUP_H_

#include <string>

#include "dialog/x_display_choice.h"

namespace popnote {

// The user's runtime folder: XDG_RUNTIME_DIR, else /run/user/UID.
std::string RuntimeFolder();

// DISPLAY and XAUTHORITY of the environment of this user's systemd manager, asked on the
// user's bus in `runtime_folder`; empty when there is none or it does not answer soon.
XDisplay ManagersXDisplay(const std::string& runtime_folder);

}  // namespace popnote

#endif  // POPNOTE_XWAYLAND_LOOKUP_H_
