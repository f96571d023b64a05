#include "sessions/served_displays.h"

#include <unordered_map>

#include "posix/clock.h"
#include "sessions/display_sockets.h"
#include "untrusted/listening_sockets.h"

namespace popnote {
namespace {

std::string RuntimeFolder(uid_t uid) { return "/run/user/" + std::to_string(uid); }

// The address of `socket` as display_sockets.h writes it: a path up to its first zero, or
// "@" and the name of an abstract socket.
std::string AddressOf(const ListeningSocket& socket) {
  if (socket.address.empty() || socket.address.front() != '\0') {
    return socket.address.substr(0, socket.address.find('\0'));
  }
  return "@" + socket.address.substr(1);
}

ServedSocket Served(const ListeningSocket& socket, const std::string& runtime_folder) {
  ServedSocket served{AddressOf(socket), socket.owner, std::nullopt};
  // Only where a display's socket would be: another path may lead anywhere, even to a
  // file system that answers slowly.
  if (!served.address.empty() && served.address.front() == '/' && socket.file &&
      !DisplayAt(served.address, runtime_folder).Empty()) {
    served.file_owner = OwnerOfSocketFile(served.address, *socket.file);
  }
  return served;
}

bool MayServeDisplays(const LoginSession& session) {
  // An X11 session's display is logind's; a remote session's are on another machine.
  return IsConsoleSession(session) || session.type == "wayland";
}

}  // namespace

std::map<std::string, SessionDisplays> ServedDisplays(const std::vector<LoginSession>& sessions,
                                                      const SessionProcesses& processes) {
  std::map<std::string, std::set<uint64_t>> held;
  std::set<uint64_t> all;
  for (const LoginSession& session : sessions) {
    const auto found = processes.find(session.id);
    if (!MayServeDisplays(session) || found == processes.end()) continue;
    held[session.id] = SocketsHeldBy(found->second);
    all.insert(held[session.id].begin(), held[session.id].end());
  }
  std::unordered_map<uint64_t, ListeningSocket> listening;
  for (ListeningSocket& socket : ListeningSockets(all, SystemClock())) {
    const uint64_t inode = socket.inode;
    listening.emplace(inode, std::move(socket));
  }
  std::map<std::string, SessionDisplays> served;
  for (const LoginSession& session : sessions) {
    const auto inodes = held.find(session.id);
    if (inodes == held.end()) continue;
    const std::string runtime_folder = RuntimeFolder(session.uid);
    std::vector<ServedSocket> sockets;
    for (const uint64_t inode : inodes->second) {
      const auto socket = listening.find(inode);
      if (socket != listening.end()) sockets.push_back(Served(socket->second, runtime_folder));
    }
    served[session.id] = DisplaysOfSockets(std::move(sockets), session.uid, runtime_folder);
  }
  return served;
}

}  // namespace popnote
