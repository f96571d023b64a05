// The Unix sockets that listen, as the kernel itself reports them through its sock_diag
// interface: how root tells which displays a session's processes serve. Unlike the lines of
// /proc/net/unix, which show a socket's name as it was given, line ends and all, so that
// anyone who names a socket can add lines of their own, these records come whole from the
// kernel: each socket's inode, its address, who made it and the file it was bound to.
#ifndef POPNOTE_LISTENING_SOCKETS_H_
#define POPNOTE_LISTENING_SOCKETS_H_

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "posix/clock.h"

namespace popnote {

// The file a socket was bound to: its device and inode.
struct SocketFile {
  uint64_t device;
  uint64_t inode;
};

struct ListeningSocket {
  uint64_t inode = 0;
  // The address it was bound to: a path, or, for a socket in the abstract namespace, a
  // zero byte and its name, which may hold any bytes.
  std::string address;
  std::optional<uid_t> owner;      // who made it
  std::optional<SocketFile> file;  // for a path, the file it was bound to
};

// How much of the kernel's answer a datagram holds.
enum class AnswerPart { kMore, kDone, kFailed };

// Takes from `datagram`, a piece of the kernel's answer to a dump of the listening Unix
// sockets, those whose inodes are among `wanted`; whether more of the answer follows.
AnswerPart TakeListeningSockets(std::string_view datagram, const std::set<uint64_t>& wanted,
                                std::vector<ListeningSocket>& found);

// The listening sockets among `wanted`, asked of the kernel once, however many sockets the
// machine has: what is not told within half a second, or beyond a bound of records that no
// machine's sockets reach, is not waited for.
std::vector<ListeningSocket> ListeningSockets(const std::set<uint64_t>& wanted, Clock& clock);

// The inode of the socket that `link`, the target of a /proc/PID/fd link, names
// ("socket:[12345]"); 0 when it names none.
uint64_t SocketInode(std::string_view link);

// The owner of the file at `path` when it is the file `file` of a socket; nothing when it is
// not, or cannot be looked at.
std::optional<uid_t> OwnerOfSocketFile(const std::string& path, const SocketFile& file);

}  // namespace popnote

#endif  // POPNOTE_LISTENING_SOCKETS_H_
