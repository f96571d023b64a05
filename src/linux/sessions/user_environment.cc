#include "sessions/user_environment.h"

#include "sessions/session_box.h"

namespace popnote {
namespace {

constexpr char kPlainPath[] = "/usr/local/bin:/usr/bin:/bin";

std::string_view NameOf(std::string_view variable) {
  const size_t equals = variable.find('=');
  return equals == std::string_view::npos ? std::string_view() : variable.substr(0, equals);
}

void Set(Environment& environment, std::string_view name, std::string_view value) {
  environment.push_back(std::string(name) + "=" + std::string(value));
}

// The first of `candidates` that sets `name` to `value`, which is not empty.
const Environment* FirstNaming(const std::vector<Environment>& candidates, std::string_view name,
                               const std::string& value) {
  if (value.empty()) return nullptr;
  for (const Environment& candidate : candidates) {
    if (ValueOf(candidate, name) == value) return &candidate;
  }
  return nullptr;
}

// The value of `name` in the first of `candidates` that sets it to something; empty when
// none does.
std::string FirstValue(const std::vector<Environment>& candidates, std::string_view name) {
  for (const Environment& candidate : candidates) {
    const std::string value = ValueOf(candidate, name).value_or("");
    if (!value.empty()) return value;
  }
  return {};
}

SessionDisplays DialogDisplays(const std::vector<Environment>& candidates,
                               const LoginSession& session, const SessionDisplays& served) {
  if (IsConsoleSession(session)) return served;
  if (session.type == "x11") {
    return {session.display.empty() ? FirstValue(candidates, "DISPLAY") : session.display, ""};
  }
  // A Wayland desktop puts its displays in the user's manager or its clients' environment;
  // its compositor may not be among the session's processes.
  SessionDisplays displays = {FirstValue(candidates, "DISPLAY"),
                              FirstValue(candidates, "WAYLAND_DISPLAY")};
  if (displays.x.empty()) displays.x = served.x;
  if (displays.wayland.empty()) displays.wayland = served.wayland;
  return displays;
}

}  // namespace

std::optional<std::string> ValueOf(const Environment& environment, std::string_view name) {
  for (const std::string& variable : environment) {
    if (NameOf(variable) == name) return variable.substr(name.size() + 1);
  }
  return std::nullopt;
}

BoxSettings ChooseSettings(const std::vector<Environment>& candidates, const LoginSession& session,
                           const SessionDisplays& served, bool for_dialog) {
  BoxSettings chosen;
  if (for_dialog) chosen.displays = DialogDisplays(candidates, session, served);
  // The X display first: its X authority goes with it.
  chosen.settings = FirstNaming(candidates, "DISPLAY", chosen.displays.x);
  if (chosen.settings == nullptr) {
    chosen.settings = FirstNaming(candidates, "WAYLAND_DISPLAY", chosen.displays.wayland);
  }
  if (chosen.settings == nullptr && !candidates.empty() &&
      (!for_dialog || !chosen.displays.Empty())) {
    chosen.settings = &candidates.front();
  }
  return chosen;
}

Environment BoxEnvironment(const AccountNames& account, const std::string& runtime_folder,
                           const SessionDisplays& displays, const Environment* settings,
                           bool for_dialog) {
  Environment environment;
  Set(environment, "HOME", account.home);
  Set(environment, "USER", account.name);
  Set(environment, "LOGNAME", account.name);
  Set(environment, "PATH", kPlainPath);
  if (!runtime_folder.empty()) Set(environment, "XDG_RUNTIME_DIR", runtime_folder);
  if (for_dialog && !displays.x.empty()) Set(environment, "DISPLAY", displays.x);
  if (for_dialog && !displays.wayland.empty()) {
    Set(environment, "WAYLAND_DISPLAY", displays.wayland);
  }
  if (settings != nullptr) {
    for (const std::string& variable : *settings) {
      const std::string_view name = NameOf(variable);
      if (IsLocaleSetting(name) || name == "TZ" || (for_dialog && name == "XAUTHORITY")) {
        environment.push_back(variable);
      }
    }
  }
  if (for_dialog) Set(environment, kSessionBoxVariable, kDialogBox);
  return environment;
}

}  // namespace popnote
