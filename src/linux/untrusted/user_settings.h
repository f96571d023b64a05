// The settings that root takes from a user's environment, which the user writes as they
// please: only the variables that say where the user's displays are and how the user
// writes dates and times (DISPLAY, WAYLAND_DISPLAY, XAUTHORITY, TZ, LANG, LANGUAGE and the
// locale's categories LC_ALL, LC_CTYPE ...), each once, as the C library's getenv finds
// it (the first of its name), and none whose value is longer than a path can be.
// Whatever else the environment holds, and however much of it, is passed over unkept.
#ifndef POPNOTE_USER_SETTINGS_H_
#define POPNOTE_USER_SETTINGS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace popnote {

// Variables as NAME=value texts, in order.
using Environment = std::vector<std::string>;

// The longest value kept.
inline constexpr size_t kLongestSettingValue = 4096;

// The settings of a block of zero-ended NAME=value texts, such as /proc/PID/environ,
// taken in pieces as they are read, so that nothing but the settings is ever kept.
class SettingsReader {
 public:
  void Take(std::string_view bytes);
  // The settings of all that was taken; a last variable without its zero counts too.
  Environment Settings();

 private:
  void EndVariable();

  std::string variable_;  // the variable being read, while it may be a setting
  bool passing_over_ = false;
  Environment settings_;
};

// The settings of a whole block.
Environment SettingsInBlock(std::string_view block);

// The same of a list of NAME=value texts, such as a systemd manager's Environment.
Environment SettingsInList(const std::vector<std::string>& variables);

// Whether `name` is that of a locale's variable among the settings (LANG, LANGUAGE, LC_*).
bool IsLocaleSetting(std::string_view name);

}  // namespace popnote

#endif  // POPNOTE_USER_SETTINGS_H_
