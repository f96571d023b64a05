#include "sessions/session_records.h"

#include <dirent.h>
#include <fcntl.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace popnote {
namespace {

// An environment larger than this is not a user's session's.
constexpr size_t kLongestEnvironment = 1 << 20;
// Nor a list of control groups larger than this a process's.
constexpr size_t kLongestControlGroups = 1 << 16;

// A text that sd-login gives and allocates; empty when it has none.
std::string TextOf(int (*get)(const char*, char**), const char* of) {
  char* text = nullptr;
  const int result = get(of, &text);
  std::string taken = result >= 0 && text != nullptr ? text : "";
  std::free(text);
  return taken;
}

LoginSession ReadSession(const char* id, uid_t uid) {
  LoginSession session;
  session.id = id;
  session.uid = uid;
  session.type = TextOf(sd_session_get_type, id);
  session.session_class = TextOf(sd_session_get_class, id);
  session.state = TextOf(sd_session_get_state, id);
  session.display = TextOf(sd_session_get_display, id);
  session.tty = TextOf(sd_session_get_tty, id);
  session.seat = TextOf(sd_session_get_seat, id);
  session.remote = sd_session_is_remote(id) > 0;
  return session;
}

pid_t ProcessId(const char* name) {
  char* end = nullptr;
  const long id = std::strtol(name, &end, 10);
  return *name != '\0' && *end == '\0' && id > 0 ? static_cast<pid_t>(id) : 0;
}

// What the file `path` holds, up to `longest` bytes, in one block that never moves; nothing
// when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path, size_t longest) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  std::string text;
  text.reserve(longest);
  char buffer[16384];
  ssize_t count = 0;
  while (text.size() < longest && (count = read(file, buffer, sizeof buffer)) > 0) {
    text.append(buffer, std::min(static_cast<size_t>(count), longest - text.size()));
  }
  close(file);
  if (count < 0) return std::nullopt;
  return text;
}

// Nothing when the process has gone or cannot be read.
std::optional<Environment> SettingsOfProcess(pid_t pid) {
  std::optional<std::string> block =
      ReadFile("/proc/" + std::to_string(pid) + "/environ", kLongestEnvironment);
  if (!block) return std::nullopt;
  Environment settings = SettingsInBlock(*block);
  // The rest of the block may hold what is nobody else's business, and the processes that
  // show the boxes start as copies of this one: nothing of it is left behind.
  explicit_bzero(block->data(), block->size());
  return settings;
}

// Whether the process may be in a login session: logind keeps a session's processes in a
// scope named session-ID.scope. Every process of the machine is asked, so this cheap look
// leaves sd-login only those it may be.
bool MayBeInASession(pid_t pid) {
  const std::optional<std::string> groups =
      ReadFile("/proc/" + std::to_string(pid) + "/cgroup", kLongestControlGroups);
  return groups && groups->find("/session-") != std::string::npos;
}

}  // namespace

std::vector<LoginSession> ReadLoginSessions() {
  std::vector<LoginSession> sessions;
  char** ids = nullptr;
  const int count = sd_get_sessions(&ids);
  for (int index = 0; index < count; ++index) {
    uid_t uid = 0;
    if (sd_session_get_uid(ids[index], &uid) >= 0) sessions.push_back(ReadSession(ids[index], uid));
  }
  for (int index = 0; index < count; ++index) std::free(ids[index]);
  std::free(ids);
  return sessions;
}

SessionProcesses ReadSessionProcesses() {
  SessionProcesses processes;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return processes;
  std::vector<pid_t> pids;
  while (const dirent* entry = readdir(proc)) {
    if (const pid_t pid = ProcessId(entry->d_name)) pids.push_back(pid);
  }
  closedir(proc);
  std::sort(pids.begin(), pids.end());
  for (const pid_t pid : pids) {
    if (!MayBeInASession(pid)) continue;
    char* session = nullptr;
    if (sd_pid_get_session(pid, &session) >= 0 && session != nullptr)
      processes[session].push_back(pid);
    std::free(session);
  }
  return processes;
}

std::vector<Environment> ProcessSettings(const LoginSession& session,
                                         const SessionProcesses& processes) {
  std::vector<Environment> settings;
  const auto found = processes.find(session.id);
  if (found == processes.end()) return settings;
  for (const pid_t pid : found->second) {
    if (std::optional<Environment> process = SettingsOfProcess(pid)) {
      settings.push_back(std::move(*process));
    }
  }
  return settings;
}

}  // namespace popnote
