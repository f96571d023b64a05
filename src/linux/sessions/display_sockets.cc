#include "sessions/display_sockets.h"

#include <algorithm>
#include <string_view>

namespace popnote {
namespace {

constexpr std::string_view kXSocketFolder = "/tmp/.X11-unix/X";
constexpr std::string_view kWaylandPrefix = "wayland-";

// True for "" as well, which each caller takes for no number.
bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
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

bool IsRootOrUser(const std::optional<uid_t>& owner, uid_t uid) {
  return owner && (*owner == 0 || *owner == uid);
}

bool IsAbstract(const ServedSocket& socket) { return socket.address.substr(0, 1) == "@"; }

bool Counts(const ServedSocket& socket, uid_t uid) {
  return IsRootOrUser(socket.owner, uid) &&
         (IsAbstract(socket) || IsRootOrUser(socket.file_owner, uid));
}

}  // namespace

SessionDisplays DisplayAt(const std::string& address, const std::string& runtime_folder) {
  const bool abstract = address.substr(0, 1) == "@";
  SessionDisplays display;
  // An X server listens at the path and at the same name in the abstract namespace.
  const std::string_view x =
      NumberAfter(std::string_view(address).substr(abstract ? 1 : 0), kXSocketFolder);
  if (!x.empty()) display.x = ":" + std::string(x);
  const std::string_view name = abstract ? "" : NameIn(address, runtime_folder);
  if (!NumberAfter(name, kWaylandPrefix).empty()) display.wayland = name;
  return display;
}

SessionDisplays DisplaysOfSockets(std::vector<ServedSocket> sockets, uid_t uid,
                                  const std::string& runtime_folder) {
  std::sort(sockets.begin(), sockets.end(),
            [](const ServedSocket& a, const ServedSocket& b) { return a.address < b.address; });
  SessionDisplays displays;
  for (const ServedSocket& socket : sockets) {
    if (!Counts(socket, uid)) continue;
    const SessionDisplays display = DisplayAt(socket.address, runtime_folder);
    if (displays.x.empty()) displays.x = display.x;
    if (displays.wayland.empty()) displays.wayland = display.wayland;
  }
  return displays;
}

}  // namespace popnote
