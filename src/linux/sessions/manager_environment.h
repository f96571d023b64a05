// The environment of a user's systemd manager, where desktops put the user's display, X
// authority and locale (GNOME, KDE Plasma and Debian's Xsession import them there).
#ifndef POPNOTE_MANAGER_ENVIRONMENT_H_
#define POPNOTE_MANAGER_ENVIRONMENT_H_

#include <sys/types.h>

#include <optional>

#include "sessions/user_environment.h"

namespace popnote {

// The settings (user_environment.h) in the Environment of the systemd manager of `uid`,
// asked on the user's bus, /run/user/UID/bus. Only the user may ask there, so the process
// must have become that user. Nothing when there is no bus or no manager on it, or it does
// not answer within a short time.
std::optional<Environment> ManagerSettings(uid_t uid);

}  // namespace popnote

#endif  // POPNOTE_MANAGER_ENVIRONMENT_H_
