#include "sessions/unix_sockets.h"

#include <cstdlib>
#include <sstream>

namespace popnote {
namespace {

// The flag of /proc/net/unix's Flags column for a socket that listens (__SO_ACCEPTCON).
constexpr unsigned long kListening = 0x10000;
constexpr std::string_view kXSocketFolder = "/tmp/.X11-unix/X";
constexpr std::string_view kWaylandPrefix = "wayland-";

// True for "" as well, which each caller takes for no number.
bool AllDigits(std::string_view text) {
  for (const char character : text) {
    if (character < '0' || character > '9') return false;
  }
  return true;
}

// The digits after `prefix` in `text`; empty when `text` is not `prefix` and digits.
std::string_view NumberAfter(std::string_view text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return {};
  const std::string_view number = text.substr(prefix.size());
  return AllDigits(number) ? number : std::string_view();
}

// What follows `folder` and a slash in `path`; empty when `path` is not in `folder`.
std::string_view NameIn(std::string_view path, std::string_view folder) {
  if (folder.empty() || path.size() <= folder.size() || path.substr(0, folder.size()) != folder ||
      path[folder.size()] != '/') {
    return {};
  }
  return path.substr(folder.size() + 1);
}

}  // namespace

std::map<uint64_t, std::string> ListeningSockets(std::string_view table) {
  std::map<uint64_t, std::string> sockets;
  std::istringstream lines{std::string(table)};
  std::string line;
  std::getline(lines, line);  // the names of the columns
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, references, protocol, flags, type, state, path;
    uint64_t inode = 0;
    fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> path;
    if (path.empty() || (std::strtoul(flags.c_str(), nullptr, 16) & kListening) == 0) continue;
    sockets[inode] = path;
  }
  return sockets;
}

uint64_t SocketInode(std::string_view link) {
  constexpr std::string_view kStart = "socket:[";
  if (link.substr(0, kStart.size()) != kStart || link.back() != ']') return 0;
  const std::string_view number = link.substr(kStart.size(), link.size() - kStart.size() - 1);
  return AllDigits(number) ? std::strtoull(std::string(number).c_str(), nullptr, 10) : 0;
}

SessionDisplays DisplaysOfSockets(const std::vector<std::string>& paths,
                                  const std::string& runtime_folder) {
  SessionDisplays displays;
  for (const std::string_view path : paths) {
    // An X server listens at the path and at the same name in the abstract namespace.
    const std::string_view x =
        NumberAfter(path.substr(path.substr(0, 1) == "@" ? 1 : 0), kXSocketFolder);
    if (!x.empty() && displays.x.empty()) displays.x = ":" + std::string(x);
    const std::string_view name = NameIn(path, runtime_folder);
    if (!NumberAfter(name, kWaylandPrefix).empty() && displays.wayland.empty()) {
      displays.wayland = name;
    }
  }
  return displays;
}

}  // namespace popnote
