#include "dialog/xwayland_lookup.h"

#include <dirent.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace popnote {
namespace {

// A manager that does not answer within this time is taken for none: the box must not wait.
constexpr gint kAnswerTimeMilliseconds = 3000;
constexpr char kCookiePrefix[] = ".mutter-Xwaylandauth.";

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

bool IsOwnCookie(const std::string& path, struct stat& status) {
  return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == getuid();
}

bool IsNewer(const struct stat& status, const struct stat& than) {
  return status.st_mtim.tv_sec != than.st_mtim.tv_sec
             ? status.st_mtim.tv_sec > than.st_mtim.tv_sec
             : status.st_mtim.tv_nsec > than.st_mtim.tv_nsec;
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

std::string NewestXWaylandAuthority(const std::string& runtime_folder) {
  DIR* folder = opendir(runtime_folder.c_str());
  if (folder == nullptr) return {};
  std::string newest;
  struct stat newest_status {};
  while (const dirent* entry = readdir(folder)) {
    if (std::strncmp(entry->d_name, kCookiePrefix, sizeof kCookiePrefix - 1) != 0) continue;
    const std::string path = runtime_folder + "/" + entry->d_name;
    struct stat status {};
    if (IsOwnCookie(path, status) && (newest.empty() || IsNewer(status, newest_status))) {
      newest = path;
      newest_status = status;
    }
  }
  closedir(folder);
  return newest;
}

}  // namespace popnote
