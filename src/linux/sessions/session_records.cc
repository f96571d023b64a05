#include "sessions/session_records.h"

#include <dirent.h>
#include <systemd/sd-login.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace popnote {
namespace {

// An environment larger than this is not a user's session's.
constexpr std::streamsize kLongestEnvironment = 1 << 20;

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

// Nothing when the process has gone or cannot be read.
std::optional<Environment> SettingsOfProcess(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  if (!file) return std::nullopt;
  std::string block;
  block.resize(static_cast<size_t>(kLongestEnvironment));
  file.read(block.data(), kLongestEnvironment);
  block.resize(static_cast<size_t>(file.gcount()));
  return SettingsInBlock(block);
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
