#include "service/socket_service.h"

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "posix/clock.h"
#include "service/service_protocol.h"
#include "service/timed_reading.h"
#include "sessions/become_user.h"
#include "sessions/session_delivery.h"

namespace popnote {
namespace {

// A service with nothing to do waits this long for another caller before it ends.
constexpr int kIdleMilliseconds = 2000;
// The connections served at once. Further callers wait in the socket's queue, where the
// kernel keeps them, until one is done: however many come, the service's processes stay
// few, and a member of the group who opens connections without end holds back at most
// these.
constexpr int kMostConnectionsAtOnce = 16;

struct Caller {
  ucred credentials;
  std::vector<gid_t> groups;
  std::string name;
};

std::optional<Caller> ReadCaller(int connection) {
  Caller caller{};
  socklen_t size = sizeof caller.credentials;
  if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &caller.credentials, &size) != 0) {
    return std::nullopt;
  }
  socklen_t groups_size = 0;
  getsockopt(connection, SOL_SOCKET, SO_PEERGROUPS, nullptr, &groups_size);
  caller.groups.resize(groups_size / sizeof(gid_t));
  if (groups_size > 0 &&
      getsockopt(connection, SOL_SOCKET, SO_PEERGROUPS, caller.groups.data(), &groups_size) != 0) {
    return std::nullopt;
  }
  const std::optional<Account> account = LookUpAccount(caller.credentials.uid);
  caller.name = account ? account->name : "?";
  return caller;
}

std::optional<gid_t> ServiceGroup() {
  const group* found = getgrnam(kServiceGroup);
  if (found == nullptr) return std::nullopt;
  return found->gr_gid;
}

void Answer(int connection, int exit_code, const std::string& description) {
  const std::string answer = AnswerFor(exit_code, description);
  if (send(connection, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) {
    // The caller has gone; the boxes are up all the same.
  }
  close(connection);
}

void WaitForChildren() {
  while (wait(nullptr) > 0 || errno == EINTR) {
  }
}

// Collects the connections' processes that have ended; how many they were.
int CollectEnded(int child_ended) {
  signalfd_siginfo signal_info;
  while (read(child_ended, &signal_info, sizeof signal_info) > 0) {
  }
  int collected = 0;
  while (waitpid(-1, nullptr, WNOHANG) > 0) ++collected;
  return collected;
}

// Serves `connection` in a process of its own; false when none can be started.
bool ServeInChild(int connection, int listening, int child_ended, const sigset_t& signals) {
  const pid_t child = fork();
  if (child == 0) {
    close(listening);
    close(child_ended);
    sigprocmask(SIG_SETMASK, &signals, nullptr);
    _exit(ServeConnection(connection));
  }
  close(connection);
  return child > 0;
}

}  // namespace

int ServeSocket(int socket) {
  if (sd_is_socket(socket, AF_UNIX, SOCK_STREAM, 1) > 0) return ServeListeningSocket(socket);
  return ServeConnection(socket);
}

int ServeListeningSocket(int listening) {
  // A connection's process that ends is told by a descriptor, so that no signal handler is
  // needed and none arrives while a connection is being taken.
  sigset_t child_ended_signal;
  sigset_t signals;
  sigemptyset(&child_ended_signal);
  sigaddset(&child_ended_signal, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child_ended_signal, &signals);
  const int child_ended = signalfd(-1, &child_ended_signal, SFD_NONBLOCK | SFD_CLOEXEC);
  if (child_ended < 0) return 1;
  int serving = 0;
  for (;;) {
    pollfd ready[2] = {{child_ended, POLLIN, 0}, {listening, POLLIN, 0}};
    const nfds_t watched = serving < kMostConnectionsAtOnce ? 2 : 1;
    const int count = poll(ready, watched, serving > 0 ? -1 : kIdleMilliseconds);
    if (count == 0) return 0;
    if (count < 0 && errno != EINTR) return 1;
    if (ready[0].revents != 0) serving -= CollectEnded(child_ended);
    if (watched < 2 || (ready[1].revents & POLLIN) == 0) continue;
    const int connection = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    if (ServeInChild(connection, listening, child_ended, signals)) {
      ++serving;
    } else {
      std::fprintf(stderr, "popnote: cannot serve a request: no process can be started\n");
    }
  }
}

int ServeConnection(int connection) {
  const std::optional<Caller> caller = ReadCaller(connection);
  if (!caller) {
    std::fprintf(stderr, "popnote: cannot tell who is calling\n");
    Answer(connection, 1, "the popnote service cannot tell who is calling");
    return 1;
  }
  std::fprintf(stderr, "popnote: request from %s (uid %u, pid %d)\n", caller->name.c_str(),
               static_cast<unsigned>(caller->credentials.uid),
               static_cast<int>(caller->credentials.pid));
  const std::optional<gid_t> group = ServiceGroup();
  if (!MayDeliver(caller->credentials.uid, caller->credentials.gid, caller->groups,
                  group ? &*group : nullptr)) {
    std::fprintf(stderr, "popnote: refused: %s is not a member of the group %s\n",
                 caller->name.c_str(), kServiceGroup);
    Answer(connection, 1, NotAllowed());
    return 0;
  }
  const ParsedRequest request = ReadRequest(connection, SystemClock());
  if (request.status != ParsedRequest::Status::kComplete) {
    std::fprintf(stderr, "popnote: refused: the request %s\n", request.problem.c_str());
    Answer(connection, 1, "the popnote service refused the request, which " + request.problem);
    return 0;
  }
  const DeliveryResult result = DeliverToSessions(request.arguments);
  std::fprintf(stderr, "popnote: %s\n", DescriptionOf(result).c_str());
  Answer(connection, ExitCodeOf(result), DescriptionOf(result));
  // A box that is still in this service's unit would be ended with it.
  if (result.with_caller > 0) WaitForChildren();
  return 0;
}

}  // namespace popnote
