#include "untrusted/listening_sockets.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace popnote {
namespace {

constexpr int64_t kAnswerWaitMilliseconds = 500;
// More than the records of all the listening sockets any machine has: a user who makes
// millions of them makes root stop reading, never read without end.
constexpr size_t kMostAnswerBytes = 64 << 20;
// The kernel's own form of a device number, as its records give it.
constexpr unsigned kKernelMinorBits = 20;

template <typename Value>
Value Read(std::string_view bytes) {
  Value value;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

// The attributes that follow one socket's record.
void TakeAttributes(std::string_view attributes, ListeningSocket& socket) {
  while (attributes.size() >= sizeof(rtattr)) {
    const rtattr header = Read<rtattr>(attributes);
    if (header.rta_len < sizeof(rtattr) || header.rta_len > attributes.size()) return;
    const std::string_view value = attributes.substr(RTA_LENGTH(0), header.rta_len - RTA_LENGTH(0));
    if (header.rta_type == UNIX_DIAG_NAME) {
      socket.address = std::string(value);
    } else if (header.rta_type == UNIX_DIAG_VFS && value.size() >= sizeof(unix_diag_vfs)) {
      const unix_diag_vfs file = Read<unix_diag_vfs>(value);
      socket.file = SocketFile{makedev(file.udiag_vfs_dev >> kKernelMinorBits,
                                       file.udiag_vfs_dev & ((1U << kKernelMinorBits) - 1)),
                               file.udiag_vfs_ino};
    } else if (header.rta_type == UNIX_DIAG_UID && value.size() >= sizeof(uint32_t)) {
      socket.owner = Read<uint32_t>(value);
    }
    attributes.remove_prefix(std::min<size_t>(RTA_ALIGN(header.rta_len), attributes.size()));
  }
}

// Asks for every listening Unix socket, with its address, file and owner.
bool AskKernel(int netlink) {
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } question{};
  question.header.nlmsg_len = sizeof question;
  question.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  question.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  question.request.sdiag_family = AF_UNIX;
  question.request.udiag_states = 1 << TCP_LISTEN;
  question.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_VFS | UDIAG_SHOW_UID;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  return sendto(netlink, &question, sizeof question, 0, reinterpret_cast<sockaddr*>(&kernel),
                sizeof kernel) == static_cast<ssize_t>(sizeof question);
}

}  // namespace

AnswerPart TakeListeningSockets(std::string_view datagram, const std::set<uint64_t>& wanted,
                                std::vector<ListeningSocket>& found) {
  while (datagram.size() >= sizeof(nlmsghdr)) {
    const nlmsghdr header = Read<nlmsghdr>(datagram);
    if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > datagram.size()) {
      return AnswerPart::kFailed;
    }
    if (header.nlmsg_type == NLMSG_DONE) return AnswerPart::kDone;
    if (header.nlmsg_type == NLMSG_ERROR) return AnswerPart::kFailed;
    const std::string_view body =
        datagram.substr(NLMSG_LENGTH(0), header.nlmsg_len - NLMSG_LENGTH(0));
    if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY && body.size() >= sizeof(unix_diag_msg)) {
      const unix_diag_msg record = Read<unix_diag_msg>(body);
      if (record.udiag_state == TCP_LISTEN && wanted.count(record.udiag_ino) > 0) {
        ListeningSocket socket;
        socket.inode = record.udiag_ino;
        TakeAttributes(body.substr(NLMSG_ALIGN(sizeof(unix_diag_msg))), socket);
        found.push_back(std::move(socket));
      }
    }
    datagram.remove_prefix(std::min<size_t>(NLMSG_ALIGN(header.nlmsg_len), datagram.size()));
  }
  return AnswerPart::kMore;
}

std::vector<ListeningSocket> ListeningSockets(const std::set<uint64_t>& wanted, Clock& clock) {
  std::vector<ListeningSocket> found;
  if (wanted.empty()) return found;
  const int netlink =
      socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_SOCK_DIAG);
  if (netlink < 0) return found;
  if (AskKernel(netlink)) {
    const Deadline deadline(clock, kAnswerWaitMilliseconds);
    // The kernel sends its records a page or two at a time.
    alignas(nlmsghdr) char datagram[32768];
    size_t received = 0;
    for (AnswerPart part = AnswerPart::kMore; part == AnswerPart::kMore && !deadline.Passed();) {
      const ssize_t count = recv(netlink, datagram, sizeof datagram, 0);
      if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd ready = {netlink, POLLIN, 0};
        if (deadline.Poll(&ready, 1) < 0) break;
        continue;
      }
      if (count <= 0 || (received += static_cast<size_t>(count)) > kMostAnswerBytes) break;
      part = TakeListeningSockets(std::string_view(datagram, static_cast<size_t>(count)), wanted,
                                  found);
    }
  }
  close(netlink);
  return found;
}

uint64_t SocketInode(std::string_view link) {
  constexpr std::string_view kStart = "socket:[";
  if (link.size() <= kStart.size() + 1 || link.substr(0, kStart.size()) != kStart ||
      link.back() != ']') {
    return 0;
  }
  const std::string_view number = link.substr(kStart.size(), link.size() - kStart.size() - 1);
  uint64_t inode = 0;
  for (const char character : number) {
    const uint64_t digit = static_cast<uint64_t>(character - '0');
    if (character < '0' || character > '9' || inode > (UINT64_MAX - digit) / 10) return 0;
    inode = inode * 10 + digit;
  }
  return inode;
}

std::optional<uid_t> OwnerOfSocketFile(const std::string& path, const SocketFile& file) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) ||
      status.st_ino != file.inode || status.st_dev != file.device) {
    return std::nullopt;
  }
  return status.st_uid;
}

}  // namespace popnote
