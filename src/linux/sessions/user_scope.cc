#include "sessions/user_scope.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <fstream>

namespace popnote {

struct ScopeRequest {
  pid_t pid;
  std::string scope;
  sd_bus_slot* answer = nullptr;  // until the answer has come
  bool settled = false;           // once the process lives in its scope, or has ended
  std::string why_not;            // once it cannot get there
};

namespace {

// systemd's own socket, for root alone, which needs no message bus; a system with another
// init has none.
constexpr char kManagerSocket[] = "unix:path=/run/systemd/private";
// The manager answers at once unless it is hung; the boxes must not wait for one that is.
constexpr int64_t kAnswerWaitMilliseconds = 3000;
// The manager moves a process when it runs the scope's start job, just after it answers.
constexpr int64_t kMoveWaitMilliseconds = 3000;
constexpr int64_t kMovePollMilliseconds = 1;

std::string ScopeName(pid_t pid) { return "popnote-" + std::to_string(pid) + ".scope"; }

std::string SliceOf(uid_t uid) { return "user-" + std::to_string(uid) + ".slice"; }

// The request for the scope `scope` in `slice`, holding process `pid`; null when it cannot
// be made.
sd_bus_message* StartScopeMessage(sd_bus* bus, const std::string& scope, const std::string& slice,
                                  pid_t pid, const std::string& description) {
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
  if (result >= 0) return request;
  sd_bus_message_unref(request);
  return nullptr;
}

// Takes the manager's answer to a request: the job that starts the scope, or an error.
int TakeAnswer(sd_bus_message* answer, void* asked, sd_bus_error*) {
  ScopeRequest& request = *static_cast<ScopeRequest*>(asked);
  request.answer = sd_bus_slot_unref(request.answer);
  if (const sd_bus_error* error = sd_bus_message_get_error(answer)) {
    request.why_not = error->message != nullptr ? error->message : error->name;
  }
  return 0;
}

// Whether the process's control group, in any hierarchy, is the scope; gone when the
// process has ended, even if its parent has not yet collected it.
enum class Whereabouts { kElsewhere, kInScope, kGone };

bool HasEnded(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(file, stat)) return true;
  // The state follows the name, which is in brackets and may hold anything.
  const size_t name_end = stat.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= stat.size() ||
         stat[name_end + 2] == 'Z' || stat[name_end + 2] == 'X';
}

Whereabouts WhereIs(pid_t pid, const std::string& scope) {
  if (HasEnded(pid)) return Whereabouts::kGone;
  std::ifstream file("/proc/" + std::to_string(pid) + "/cgroup");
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

std::unique_ptr<UserScopes> UserScopes::OfThisSystem(Clock& clock) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  if (sd_bus_set_address(bus, kManagerSocket) < 0 || sd_bus_start(bus) < 0) {
    sd_bus_unref(bus);
    return nullptr;
  }
  return std::make_unique<UserScopes>(bus, clock);
}

UserScopes::UserScopes(sd_bus* bus, Clock& clock) : bus_(bus), clock_(clock) {}

UserScopes::~UserScopes() {
  for (const std::unique_ptr<ScopeRequest>& request : requests_) sd_bus_slot_unref(request->answer);
  sd_bus_flush_close_unref(bus_);
}

void UserScopes::Ask(pid_t pid, uid_t uid, const std::string& description) {
  requests_.push_back(std::make_unique<ScopeRequest>());
  requests_.back()->pid = pid;
  requests_.back()->scope = ScopeName(pid);
  ScopeRequest& request = *requests_.back();
  sd_bus_message* message = StartScopeMessage(bus_, request.scope, SliceOf(uid), pid, description);
  const int result = message == nullptr ? -ENOMEM
                                        : sd_bus_call_async(bus_, &request.answer, message,
                                                            TakeAnswer, &request, 0);
  sd_bus_message_unref(message);
  if (result < 0) request.why_not = std::strerror(-result);
}

std::map<pid_t, std::string> UserScopes::Unmoved() {
  WaitForAnswers();
  WaitForMoves();
  std::map<pid_t, std::string> unmoved;
  // A box that has already ended, such as a terminal's that was quick to write, needs no
  // scope: whatever the manager said of it.
  for (const std::unique_ptr<ScopeRequest>& request : requests_) {
    if (!request->why_not.empty() && !HasEnded(request->pid)) {
      unmoved[request->pid] = request->why_not;
    }
  }
  requests_.clear();
  return unmoved;
}

void UserScopes::WaitForAnswers() {
  const Deadline deadline(clock_, kAnswerWaitMilliseconds);
  for (;;) {
    bool waiting = false;
    for (const std::unique_ptr<ScopeRequest>& request : requests_) {
      waiting = waiting || request->answer != nullptr;
    }
    if (!waiting) return;
    const int processed = sd_bus_process(bus_, nullptr);
    if (processed > 0) continue;
    pollfd ready = {sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0};
    if (processed < 0 || deadline.Passed() || deadline.Poll(&ready, 1) < 0) break;
  }
  for (const std::unique_ptr<ScopeRequest>& request : requests_) {
    if (request->answer == nullptr) continue;
    request->answer = sd_bus_slot_unref(request->answer);
    request->why_not = "systemd did not answer in time";
  }
}

void UserScopes::WaitForMoves() {
  const Deadline deadline(clock_, kMoveWaitMilliseconds);
  for (;;) {
    bool waiting = false;
    for (const std::unique_ptr<ScopeRequest>& request : requests_) {
      if (request->settled || !request->why_not.empty()) continue;
      switch (WhereIs(request->pid, request->scope)) {
        case Whereabouts::kInScope:
        case Whereabouts::kGone:
          request->settled = true;
          break;
        case Whereabouts::kElsewhere:
          if (deadline.Passed()) {
            request->why_not = "systemd did not move it into " + request->scope + " in time";
          } else {
            waiting = true;
          }
          break;
      }
    }
    if (!waiting) return;
    deadline.Sleep(kMovePollMilliseconds);
  }
}

}  // namespace popnote
