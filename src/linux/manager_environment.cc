#include "manager_environment.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace popnote {
namespace {

// A bus that does not answer within this time is taken for none: the box must not wait.
constexpr uint64_t kAnswerTimeMicroseconds = 3000000;

std::optional<std::vector<std::string>> ManagerVariables(sd_bus* bus) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  char** variables = nullptr;
  const int result = sd_bus_get_property_strv(
      bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
      "org.freedesktop.systemd1.Manager", "Environment", &error, &variables);
  sd_bus_error_free(&error);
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
