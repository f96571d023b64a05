// A login session's user's own environment, and the fresh environment that the popnote
// shown in that session starts with.
#ifndef POPNOTE_USER_ENVIRONMENT_H_
#define POPNOTE_USER_ENVIRONMENT_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace popnote {

// Variables as NAME=value texts, in order.
using Environment = std::vector<std::string>;

// The variables of a block of zero-ended NAME=value texts, as /proc/PID/environ holds them:
// only those that say where the user's display is and how the user writes dates and
// times (DISPLAY, XAUTHORITY, LANG, LANGUAGE, LC_*, TZ).
Environment SettingsInBlock(std::string_view block);

// The same of a list of NAME=value texts, such as a systemd manager's Environment.
Environment SettingsInList(const std::vector<std::string>& variables);

// The value of `name`; nothing when it is not set.
std::optional<std::string> ValueOf(const Environment& environment, std::string_view name);

// Of a session's candidate environments, in order of preference (the user's systemd
// manager's, then those of the session's processes, the oldest first), the one a box is
// written with. For a dialog: the first whose DISPLAY is `display`, logind's display of the
// session; when logind knows none (a Wayland session, whose X display is XWayland's), the
// first that names one, and none if none does. For a terminal, or an X11 session whose
// display no environment names: the first candidate.
const Environment* ChooseEnvironment(const std::vector<Environment>& candidates,
                                     const std::string& display, bool for_dialog);

// The environment the box's popnote starts with: nothing of the caller's, only the
// account's HOME, USER and LOGNAME, a plain PATH, the user's runtime folder (when
// `runtime_folder` is not empty), for a dialog the display and the X authority that
// `settings` names (else the user's default, ~/.Xauthority), the locale and time zone of
// `settings`, and the box's kind (session_box.h).
struct AccountNames {
  std::string name;
  std::string home;
};
Environment BoxEnvironment(const AccountNames& account, const std::string& runtime_folder,
                           const std::string& display, const Environment* settings,
                           bool for_dialog);

}  // namespace popnote

#endif  // POPNOTE_USER_ENVIRONMENT_H_
