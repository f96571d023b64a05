#include "dialog/xwayland_cookie.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace popnote {
namespace {

constexpr char kCookiePrefix[] = ".mutter-Xwaylandauth.";

bool IsOwnCookie(const std::string& path, struct stat& status) {
  return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == getuid();
}

bool IsNewer(const struct stat& status, const struct stat& than) {
  return status.st_mtim.tv_sec != than.st_mtim.tv_sec
             ? status.st_mtim.tv_sec > than.st_mtim.tv_sec
             : status.st_mtim.tv_nsec > than.st_mtim.tv_nsec;
}

}  // namespace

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
