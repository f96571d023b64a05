#include "untrusted/session_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "untrusted/listening_sockets.h"

namespace popnote {
namespace {

// The first bytes of a process's list of control groups, where a session's scope is named.
constexpr size_t kControlGroupsRead = 4096;

pid_t ProcessId(const char* name) {
  char* end = nullptr;
  const long id = std::strtol(name, &end, 10);
  return *name != '\0' && *end == '\0' && id > 0 ? static_cast<pid_t>(id) : 0;
}

// A process's folder in /proc, opened, so that what is read through it is that process's
// even if another takes its id; closed with it.
class ProcessFolder {
 public:
  explicit ProcessFolder(pid_t pid)
      : folder_(
            open(("/proc/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~ProcessFolder() {
    if (folder_ >= 0) close(folder_);
  }
  ProcessFolder(const ProcessFolder&) = delete;
  ProcessFolder& operator=(const ProcessFolder&) = delete;

  // The kernel's word on who owns the process; nothing once it has gone.
  std::optional<uid_t> Owner() const {
    struct stat status;
    if (folder_ < 0 || fstat(folder_, &status) != 0) return std::nullopt;
    return status.st_uid;
  }

  int Open(const char* file) const {
    return folder_ < 0 ? -1 : openat(folder_, file, O_RDONLY | O_CLOEXEC);
  }

  int Descriptor() const { return folder_; }

 private:
  const int folder_;
};

// When the process started, in clock ticks after the machine's start: the 22nd field of
// its stat, counted after its name, which is in brackets and may hold anything. Nothing
// once the process has gone, so that it is never taken for the oldest.
std::optional<uint64_t> StartOf(const ProcessFolder& process) {
  constexpr int kStartAfterName = 20;
  const int file = process.Open("stat");
  if (file < 0) return std::nullopt;
  char stat[1024];
  const ssize_t count = read(file, stat, sizeof stat - 1);
  close(file);
  if (count <= 0) return std::nullopt;
  stat[count] = '\0';
  const char* field = std::strrchr(stat, ')');
  for (int index = 0; field != nullptr && index < kStartAfterName; ++index) {
    field = std::strchr(field + 1, ' ');
  }
  if (field == nullptr) return std::nullopt;
  return std::strtoull(field + 1, nullptr, 10);
}

bool MayBeInASession(const ProcessFolder& process) {
  const int file = process.Open("cgroup");
  if (file < 0) return false;
  char groups[kControlGroupsRead];
  const ssize_t count = read(file, groups, sizeof groups);
  close(file);
  return count > 0 && std::string_view(groups, static_cast<size_t>(count)).find("/session-") !=
                          std::string_view::npos;
}

// Reads the environment of `process` into `reader`, at most `budget` bytes, which it
// lessens by what it read; false when it cannot be read.
bool ReadEnvironment(const ProcessFolder& process, SettingsReader& reader, size_t& budget) {
  const int file = process.Open("environ");
  if (file < 0) return false;
  size_t left = std::min(budget, kLongestEnvironment);
  char buffer[16384];
  ssize_t count = 0;
  while (left > 0 && (count = read(file, buffer, std::min(left, sizeof buffer))) > 0) {
    reader.Take(std::string_view(buffer, static_cast<size_t>(count)));
    left -= static_cast<size_t>(count);
    budget -= static_cast<size_t>(count);
  }
  close(file);
  return true;
}

// Adds to `inodes` the sockets among the first of `process`'s descriptors, as many as
// `budget` allows, which it lessens by those looked at.
void AddSocketsHeld(const ProcessFolder& process, std::set<uint64_t>& inodes, size_t& budget) {
  const int folder = openat(process.Descriptor(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* descriptors = folder >= 0 ? fdopendir(folder) : nullptr;
  if (descriptors == nullptr) {
    if (folder >= 0) close(folder);
    return;
  }
  size_t left = std::min(budget, kMostDescriptorsPerProcess);
  while (left > 0) {
    const dirent* entry = readdir(descriptors);
    if (entry == nullptr) break;
    if (entry->d_name[0] == '.') continue;
    --left;
    --budget;
    char link[64];
    const ssize_t length = readlinkat(dirfd(descriptors), entry->d_name, link, sizeof link);
    if (length <= 0 || static_cast<size_t>(length) == sizeof link) continue;
    if (const uint64_t inode = SocketInode(std::string_view(link, static_cast<size_t>(length)))) {
      inodes.insert(inode);
    }
  }
  closedir(descriptors);
}

}  // namespace

SessionProcesses ReadSessionProcesses(const std::map<std::string, uid_t>& users) {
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
    const ProcessFolder process(pid);
    // Every process of the machine is asked: this cheap look leaves sd-login only those
    // that may be in a session.
    if (!MayBeInASession(process)) continue;
    char* session = nullptr;
    if (sd_pid_get_session(pid, &session) >= 0 && session != nullptr) {
      const auto user = users.find(session);
      const std::optional<uid_t> owner = process.Owner();
      const std::optional<uint64_t> started = StartOf(process);
      std::vector<SessionProcess>& of_session = processes[session];
      if (user != users.end() && owner && (*owner == user->second || *owner == 0) && started &&
          of_session.size() < kMostSessionProcesses) {
        of_session.push_back({pid, *owner, *started});
      }
    }
    std::free(session);
  }
  return processes;
}

pid_t SessionLeader(const std::vector<SessionProcess>& processes) {
  const auto first = std::min_element(
      processes.begin(), processes.end(), [](const SessionProcess& a, const SessionProcess& b) {
        return a.started < b.started || (a.started == b.started && a.pid < b.pid);
      });
  return first != processes.end() ? first->pid : 0;
}

std::vector<Environment> SettingsOfProcesses(const std::vector<SessionProcess>& processes,
                                             uid_t uid) {
  std::vector<Environment> settings;
  size_t budget = kMostEnvironmentBytesPerSession;
  for (const SessionProcess& listed : processes) {
    if (listed.owner != uid || budget == 0) continue;
    const ProcessFolder process(listed.pid);
    // Its id may be another process's by now: that must be the user's as well.
    if (process.Owner() != uid) continue;
    SettingsReader reader;
    if (ReadEnvironment(process, reader, budget)) settings.push_back(reader.Settings());
  }
  return settings;
}

std::set<uint64_t> SocketsHeldBy(const std::vector<SessionProcess>& processes) {
  std::set<uint64_t> inodes;
  size_t budget = kMostDescriptorsPerSession;
  for (const SessionProcess& listed : processes) {
    const ProcessFolder process(listed.pid);
    if (process.Owner() != listed.owner) continue;
    AddSocketsHeld(process, inodes, budget);
  }
  return inodes;
}

}  // namespace popnote
