#include "service/service_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/monotonic_clock.h"

namespace popnote {
namespace {

// The service answers once every box is up or has failed, which takes at most half a
// minute; a service that says nothing for longer is not waited for.
constexpr int64_t kAnswerWaitMilliseconds = 60000;
constexpr size_t kLongestAnswer = 4096;

ParsedAnswer Failed(std::string description) {
  ParsedAnswer answer;
  answer.description = std::move(description);
  return answer;
}

// A connection to the service, or why there is none.
int Connect(std::string& why_not) {
  const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connection < 0) {
    why_not = "no socket can be made";
    return -1;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, kServiceSocket, sizeof address.sun_path - 1);
  if (connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return connection;
  }
  why_not = errno == EACCES || errno == EPERM
                ? NotAllowed()
                : std::string("the popnote service is not running (") + kServiceSocket + ")";
  close(connection);
  return -1;
}

bool SendAll(int connection, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t count = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    sent += static_cast<size_t>(count);
  }
  return true;
}

// The service's answer line, up to its line end; nothing when it takes too long or says
// too much. The line end, not the end of the connection, says the answer is whole: systemd
// keeps its own copy of the connection open as long as the service runs.
std::string ReadAnswer(int connection) {
  const int64_t deadline = MillisecondsNow() + kAnswerWaitMilliseconds;
  std::string received;
  char buffer[512];
  for (;;) {
    const size_t line_end = received.find('\n');
    if (line_end != std::string::npos) return received.substr(0, line_end + 1);
    if (received.size() > kLongestAnswer) return {};
    const int64_t left = deadline - MillisecondsNow();
    pollfd readable = {connection, POLLIN, 0};
    if (left <= 0 || poll(&readable, 1, static_cast<int>(left)) == 0) return {};
    const ssize_t count = read(connection, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return received;
    received.append(buffer, static_cast<size_t>(count));
  }
}

}  // namespace

ParsedAnswer AskService(const std::vector<std::string>& arguments) {
  std::string why_not;
  const int connection = Connect(why_not);
  if (connection < 0) return Failed(why_not);
  // A service that refuses the caller answers before it has read the whole request, so
  // its answer is read even when sending failed.
  if (SendAll(connection, RequestFor(arguments))) shutdown(connection, SHUT_WR);
  const ParsedAnswer answer = ParseAnswer(ReadAnswer(connection));
  close(connection);
  if (!answer.valid) return Failed("the popnote service did not answer");
  return answer;
}

}  // namespace popnote
