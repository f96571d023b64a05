#include "service/socket_service.h"

#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

}  // namespace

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
