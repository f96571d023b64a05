/*
 * Sends one request to the service over a Unix stream socket and gives back its parsed answer.
 * Each call makes a connection of its own, sends the arguments, shuts down the sending side so
 * that the service sees the request end, then reads the answer and closes. Failures to connect or
 * to get a valid answer come back as a ParsedAnswer too, with a description of what went wrong.
 */
#include "service/service_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/clock.h"
#include "service/timed_reading.h"

namespace popnote {
namespace {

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
  // errno is read before close, which may change it.
  why_not = errno == EACCES || errno == EPERM
                ? NotAllowed()
                : std::string("the popnote service is not running (") + kServiceSocket + ")";
  close(connection);
  return -1;
}

// send may take only part of the bytes, so it is repeated from where it stopped, also after a
// signal. MSG_NOSIGNAL turns a connection closed by the service into a plain false instead of a
// SIGPIPE, which by default would end the program before the answer is read.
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

}  // namespace

ParsedAnswer AskService(const std::vector<std::string>& arguments) {
  std::string why_not;
  const int connection = Connect(why_not);
  if (connection < 0) return Failed(why_not);
  // A service that refuses the caller answers before it has read the whole request, so
  // its answer is read even when sending failed.
  if (SendAll(connection, RequestFor(arguments))) shutdown(connection, SHUT_WR);
  const ParsedAnswer answer = ParseAnswer(ReadAnswerLine(connection, SystemClock()));
  close(connection);
  if (!answer.valid) return Failed("the popnote service did not answer");
  return answer;
}

}  // namespace popnote
