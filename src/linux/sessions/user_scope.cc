#include "sessions/user_scope.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "posix/monotonic_clock.h"

namespace popnote {
namespace {

// systemd's own socket, for root alone, which needs no message bus; a system with another
// init has none.
constexpr char kManagerSocket[] = "unix:path=/run/systemd/private";
// The manager answers at once unless it is hung; a box must not wait for one that is.
constexpr uint64_t kAnswerTimeMicroseconds = 3000000;
// The manager moves the process when it runs the scope's start job, just after it answers.
constexpr int64_t kMoveWaitMilliseconds = 3000;
constexpr useconds_t kMovePollMicroseconds = 1000;

std::string ScopeName(pid_t pid) { return "popnote-" + std::to_string(pid) + ".scope"; }

std::string SliceOf(uid_t uid) { return "user-" + std::to_string(uid) + ".slice"; }

// Asks the manager for the scope `scope` in `slice`, holding process `pid`.
int StartScope(sd_bus* bus, const std::string& scope, const std::string& slice, pid_t pid,
               const std::string& description, sd_bus_error* error) {
  sd_bus_message* request = nullptr;
  int result = sd_bus_message_new_method_call(
      bus, &request, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
      "org.freedesktop.systemd1.Manager", "StartTransientUnit");
  if (result >= 0) result = sd_bus_message_append(request, "ss", scope.c_str(), "fail");
  if (result >= 0) result = sd_bus_message_open_container(request, 'a', "(sv)");
  if (result >= 0) {
    result = sd_bus_message_append(request, "(sv)", "Description", "s", description.c_str());
  }
  if (result >= 0) result = sd_bus_message_append(request, "(sv)", "Slice", "s", slice.c_str());
  if (result >= 0) {
    result = sd_bus_message_append(request, "(sv)", "PIDs", "au", 1, static_cast<uint32_t>(pid));
  }
  // The scope is collected once its process has ended, however it ended.
  if (result >= 0) {
    result = sd_bus_message_append(request, "(sv)", "CollectMode", "s", "inactive-or-failed");
  }
  if (result >= 0) result = sd_bus_message_close_container(request);
  if (result >= 0) result = sd_bus_message_append(request, "a(sa(sv))", 0);
  if (result >= 0) result = sd_bus_call(bus, request, 0, error, nullptr);
  sd_bus_message_unref(request);
  return result;
}

// Whether the process's control group, in any hierarchy, is the scope; gone when the
// process has ended.
enum class Whereabouts { kElsewhere, kInScope, kGone };

Whereabouts WhereIs(pid_t pid, const std::string& scope) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cgroup");
  if (!file) return Whereabouts::kGone;
  const std::string ending = "/" + scope;
  for (std::string line; std::getline(file, line);) {
    if (line.size() >= ending.size() &&
        line.compare(line.size() - ending.size(), ending.size(), ending) == 0) {
      return Whereabouts::kInScope;
    }
  }
  return Whereabouts::kElsewhere;
}

}  // namespace

std::unique_ptr<UserScopes> UserScopes::OfThisSystem() {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  if (sd_bus_set_address(bus, kManagerSocket) < 0 ||
      sd_bus_set_method_call_timeout(bus, kAnswerTimeMicroseconds) < 0 || sd_bus_start(bus) < 0) {
    sd_bus_unref(bus);
    return nullptr;
  }
  return std::make_unique<UserScopes>(bus);
}

UserScopes::~UserScopes() { sd_bus_flush_close_unref(bus_); }

bool UserScopes::Adopt(pid_t pid, uid_t uid, const std::string& description, std::string& why_not) {
  const std::string scope = ScopeName(pid);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int result = StartScope(bus_, scope, SliceOf(uid), pid, description, &error);
  if (result < 0) {
    why_not = error.message != nullptr ? error.message : std::strerror(-result);
    sd_bus_error_free(&error);
    return false;
  }
  const int64_t deadline = MillisecondsNow() + kMoveWaitMilliseconds;
  for (;;) {
    switch (WhereIs(pid, scope)) {
      case Whereabouts::kInScope:
        return true;
      case Whereabouts::kGone:
        why_not = "its process ended before it was moved";
        return false;
      case Whereabouts::kElsewhere:
        break;
    }
    if (MillisecondsNow() >= deadline) {
      why_not = "systemd did not move it into " + scope + " in time";
      return false;
    }
    usleep(kMovePollMicroseconds);
  }
}

}  // namespace popnote
