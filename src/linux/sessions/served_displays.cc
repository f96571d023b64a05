#include "sessions/served_displays.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "sessions/unix_sockets.h"

namespace popnote {
namespace {

std::string TextOfFile(const char* path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Adds the paths of the listening sockets among `pid`'s open files to `paths`.
void AddListenedPaths(pid_t pid, const std::map<uint64_t, std::string>& listening,
                      std::set<std::string>& paths) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* descriptors = opendir(folder.c_str());
  if (descriptors == nullptr) return;
  while (const dirent* entry = readdir(descriptors)) {
    char link[64];
    const std::string path = folder + "/" + entry->d_name;
    const ssize_t length = readlink(path.c_str(), link, sizeof link);
    if (length <= 0 || static_cast<size_t>(length) == sizeof link) continue;
    const auto found =
        listening.find(SocketInode(std::string_view(link, static_cast<size_t>(length))));
    if (found != listening.end()) paths.insert(found->second);
  }
  closedir(descriptors);
}

}  // namespace

SessionDisplays ServedDisplays(const LoginSession& session, const SessionProcesses& processes) {
  // An X11 session's display is logind's; a remote session's are on another machine.
  if (!IsConsoleSession(session) && session.type != "wayland") return {};
  const auto found = processes.find(session.id);
  if (found == processes.end()) return {};
  const std::map<uint64_t, std::string> listening = ListeningSockets(TextOfFile("/proc/net/unix"));
  // In the order of their paths, so that of several the same one is found every time.
  std::set<std::string> paths;
  for (const pid_t pid : found->second) AddListenedPaths(pid, listening, paths);
  return DisplaysOfSockets({paths.begin(), paths.end()},
                           "/run/user/" + std::to_string(session.uid));
}

}  // namespace popnote
