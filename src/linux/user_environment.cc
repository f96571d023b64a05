#include "user_environment.h"

#include "session_box.h"

namespace popnote {
namespace {

constexpr char kPlainPath[] = "/usr/local/bin:/usr/bin:/bin";

std::string_view NameOf(std::string_view variable) {
  const size_t equals = variable.find('=');
  return equals == std::string_view::npos ? std::string_view() : variable.substr(0, equals);
}

bool IsLocaleName(std::string_view name) {
  return name == "LANG" || name == "LANGUAGE" || name.substr(0, 3) == "LC_";
}

bool IsSetting(std::string_view variable) {
  const std::string_view name = NameOf(variable);
  return name == "DISPLAY" || name == "XAUTHORITY" || name == "TZ" || IsLocaleName(name);
}

void Set(Environment& environment, std::string_view name, std::string_view value) {
  environment.push_back(std::string(name) + "=" + std::string(value));
}

}  // namespace

Environment SettingsInBlock(std::string_view block) {
  Environment settings;
  while (!block.empty()) {
    const size_t end = block.find('\0');
    const std::string_view variable = block.substr(0, end);
    if (IsSetting(variable)) settings.emplace_back(variable);
    if (end == std::string_view::npos) break;
    block.remove_prefix(end + 1);
  }
  return settings;
}

Environment SettingsInList(const std::vector<std::string>& variables) {
  Environment settings;
  for (const std::string& variable : variables) {
    if (IsSetting(variable)) settings.push_back(variable);
  }
  return settings;
}

std::optional<std::string> ValueOf(const Environment& environment, std::string_view name) {
  for (const std::string& variable : environment) {
    if (NameOf(variable) == name) return variable.substr(name.size() + 1);
  }
  return std::nullopt;
}

const Environment* ChooseEnvironment(const std::vector<Environment>& candidates,
                                     const std::string& display, bool for_dialog) {
  if (for_dialog) {
    for (const Environment& candidate : candidates) {
      const std::optional<std::string> named = ValueOf(candidate, "DISPLAY");
      if (named && !named->empty() && (display.empty() || *named == display)) return &candidate;
    }
    if (display.empty()) return nullptr;
  }
  return candidates.empty() ? nullptr : &candidates.front();
}

Environment BoxEnvironment(const AccountNames& account, const std::string& runtime_folder,
                           const std::string& display, const Environment* settings,
                           bool for_dialog) {
  Environment environment;
  Set(environment, "HOME", account.home);
  Set(environment, "USER", account.name);
  Set(environment, "LOGNAME", account.name);
  Set(environment, "PATH", kPlainPath);
  if (!runtime_folder.empty()) Set(environment, "XDG_RUNTIME_DIR", runtime_folder);
  if (for_dialog) Set(environment, "DISPLAY", display);
  if (settings != nullptr) {
    for (const std::string& variable : *settings) {
      const std::string_view name = NameOf(variable);
      if (IsLocaleName(name) || name == "TZ" || (for_dialog && name == "XAUTHORITY")) {
        environment.push_back(variable);
      }
    }
  }
  Set(environment, kSessionBoxVariable, for_dialog ? kDialogBox : kTerminalBox);
  return environment;
}

}  // namespace popnote
