#include "dialog/xwayland_lookup.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "sessions/user_environment.h"

namespace popnote {
namespace {

// A manager that does not answer within this time is taken for none: the box must not wait.
constexpr gint kAnswerTimeMilliseconds = 3000;

// The manager's Environment, asked without starting anything on the bus; none if none.
std::optional<Environment> ManagersEnvironment(GDBusConnection* bus) {
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.systemd1.Manager", "Environment"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kAnswerTimeMilliseconds, nullptr,
      nullptr);
  if (answer == nullptr) return std::nullopt;
  GVariant* value = nullptr;
  g_variant_get(answer, "(v)", &value);
  g_variant_unref(answer);
  std::optional<Environment> environment;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
    const gchar** variables = g_variant_get_strv(value, nullptr);
    environment.emplace(variables, variables + g_strv_length(const_cast<gchar**>(variables)));
    g_free(variables);
  }
  g_variant_unref(value);
  return environment;
}

}  // namespace

std::string RuntimeFolder() {
  const char* folder = std::getenv("XDG_RUNTIME_DIR");
  if (folder != nullptr && *folder == '/') return folder;
  return "/run/user/" + std::to_string(getuid());
}

XDisplay ManagersXDisplay(const std::string& runtime_folder) {
  const std::string address = "unix:path=" + runtime_folder + "/bus";
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (bus == nullptr) return {};
  XDisplay found;
  if (const std::optional<Environment> variables = ManagersEnvironment(bus)) {
    found = {ValueOf(*variables, "DISPLAY").value_or(""),
             ValueOf(*variables, "XAUTHORITY").value_or("")};
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return found;
}

}  // namespace popnote
