#include "sessions/manager_environment.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace popnote {
namespace {

// A bus that does not answer within this time is taken for none: the box must not wait.
constexpr uint64_t kAnswerTimeMicroseconds = 3000000;

// The manager's Environment, asked without starting a manager: one that does not run
// has nothing to say about a session.
std::optional<std::vector<std::string>> ManagerVariables(sd_bus* bus) {
  sd_bus_message* question = nullptr;
  sd_bus_message* answer = nullptr;
  char** variables = nullptr;
  int result = sd_bus_message_new_method_call(bus, &question, "org.freedesktop.systemd1",
                                              "/org/freedesktop/systemd1",
                                              "org.freedesktop.DBus.Properties", "Get");
  if (result >= 0) result = sd_bus_message_set_auto_start(question, 0);
  if (result >= 0) {
    result =
        sd_bus_message_append(question, "ss", "org.freedesktop.systemd1.Manager", "Environment");
  }
  if (result >= 0) result = sd_bus_call(bus, question, 0, nullptr, &answer);
  if (result >= 0) result = sd_bus_message_enter_container(answer, 'v', "as");
  if (result >= 0) result = sd_bus_message_read_strv(answer, &variables);
  sd_bus_message_unref(answer);
  sd_bus_message_unref(question);
  if (result < 0) return std::nullopt;
  std::vector<std::string> taken;
  for (char** variable = variables; variable != nullptr && *variable != nullptr; ++variable) {
    taken.emplace_back(*variable);
    std::free(*variable);
  }
  std::free(variables);
  return taken;
}

}  // namespace

std::optional<Environment> ManagerSettings(uid_t uid) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return std::nullopt;
  const std::string address = "unix:path=/run/user/" + std::to_string(uid) + "/bus";
  std::optional<std::vector<std::string>> variables;
  if (sd_bus_set_address(bus, address.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 &&
      sd_bus_set_method_call_timeout(bus, kAnswerTimeMicroseconds) >= 0 && sd_bus_start(bus) >= 0) {
    variables = ManagerVariables(bus);
  }
  sd_bus_flush_close_unref(bus);
  if (!variables) return std::nullopt;
  return SettingsInList(*variables);
}

}  // namespace popnote
