// A login session's user's own environment, and the fresh environment that the popnote
// shown in that session starts with.
#ifndef POPNOTE_USER_ENVIRONMENT_H_
#define POPNOTE_USER_ENVIRONMENT_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/login_session.h"
#include "untrusted/user_settings.h"

namespace popnote {

// The value of `name`; nothing when it is not set.
std::optional<std::string> ValueOf(const Environment& environment, std::string_view name);

// What a box for a session is written with: the environment whose locale, time zone and X
// authority it takes (none when there is none), and a dialog's displays (none are known
// when both are empty).
struct BoxSettings {
  const Environment* settings = nullptr;
  SessionDisplays displays;
};

// Of a session's candidate environments, in order of preference (the user's systemd
// manager's, then those of the session's processes, the oldest first), and the displays
// its processes serve, `served`: a dialog's displays and settings. An X11 session's display
// is logind's; a console session's desktop (login_session.h) is the one its processes
// serve; a Wayland session's displays are the first DISPLAY (XWayland's) and the first
// WAYLAND_DISPLAY that the candidates name, else those served. The settings are those of
// the first candidate that names the X display, else the Wayland display, else of the
// first candidate. A terminal's box takes the first candidate's settings and no display.
BoxSettings ChooseSettings(const std::vector<Environment>& candidates, const LoginSession& session,
                           const SessionDisplays& served, bool for_dialog);

// The environment the box's popnote starts with: nothing of the caller's, only the
// account's HOME, USER and LOGNAME, a plain PATH, the user's runtime folder (when
// `runtime_folder` is not empty), for a dialog its `displays` and the X authority that
// `settings` names (else the user's default, ~/.Xauthority), the locale and time zone of
// `settings`, and the box's kind (session_box.h).
struct AccountNames {
  std::string name;
  std::string home;
};
Environment BoxEnvironment(const AccountNames& account, const std::string& runtime_folder,
                           const SessionDisplays& displays, const Environment* settings,
                           bool for_dialog);

}  // namespace popnote

#endif  // POPNOTE_USER_ENVIRONMENT_H_
