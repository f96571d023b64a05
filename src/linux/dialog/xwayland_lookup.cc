#include "dialog/xwayland_lookup.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace popnote {
namespace {

// A manager that does not answer within this time is taken for none: the box must not wait.
constexpr gint kAnswerTimeMilliseconds = 3000;

// The manager's Environment, asked without starting anything on the bus; null if none.
GVariant* ManagersEnvironment(GDBusConnection* bus) {
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.systemd1.Manager", "Environment"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kAnswerTimeMilliseconds, nullptr,
      nullptr);
  if (answer == nullptr) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(answer, "(v)", &value);
  g_variant_unref(answer);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) return value;
  g_variant_unref(value);
  return nullptr;
}

// The value of the first `name`=... of `variables`; empty when there is none.
std::string ValueIn(GVariant* variables, const char* name) {
  const size_t length = std::strlen(name);
  GVariantIter iter;
  const char* variable = nullptr;
  g_variant_iter_init(&iter, variables);
  while (g_variant_iter_next(&iter, "&s", &variable)) {
    if (std::strncmp(variable, name, length) == 0 && variable[length] == '=') {
      return variable + length + 1;
    }
  }
  return {};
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
  if (GVariant* variables = ManagersEnvironment(bus)) {
    found = {ValueIn(variables, "DISPLAY"), ValueIn(variables, "XAUTHORITY")};
    g_variant_unref(variables);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return found;
}

}  // namespace popnote
