#include "service/timed_reading.h"

#include <unistd.h>

#include <cerrno>

namespace popnote {
namespace {

// A caller has this long to send its whole request.
constexpr int64_t kRequestWaitMilliseconds = 10000;
// The service answers once every box is up or has failed, which takes at most half a
// minute; a service that says nothing whole for longer is not waited for.
constexpr int64_t kAnswerWaitMilliseconds = 60000;
constexpr size_t kLongestAnswer = 4096;

enum class Reading { kMore, kEnded, kTimeOver };

// Waits for `connection` to be readable before `deadline`, then appends what it reads.
Reading ReadMore(int connection, const Deadline& deadline, std::string& received) {
  pollfd readable = {connection, POLLIN, 0};
  const int ready = deadline.Poll(&readable, 1);
  if (ready == 0) return deadline.Passed() ? Reading::kTimeOver : Reading::kMore;
  if (ready < 0) return Reading::kEnded;
  char buffer[4096];
  const ssize_t count = read(connection, buffer, sizeof buffer);
  if (count < 0 && errno == EINTR) return Reading::kMore;
  if (count <= 0) return Reading::kEnded;
  received.append(buffer, static_cast<size_t>(count));
  return Reading::kMore;
}

}  // namespace

ParsedRequest ReadRequest(int connection, Clock& clock) {
  const Deadline deadline(clock, kRequestWaitMilliseconds);
  std::string received;
  for (;;) {
    ParsedRequest request = ParseRequest(received, false);
    if (request.status != ParsedRequest::Status::kIncomplete) return request;
    // No more than a whole request and a read is kept: one longer than the longest is
    // malformed as soon as its count or its bytes say so.
    switch (ReadMore(connection, deadline, received)) {
      case Reading::kMore:
        break;
      case Reading::kEnded:
        return ParseRequest(received, true);
      case Reading::kTimeOver:
        request.status = ParsedRequest::Status::kMalformed;
        request.problem = "did not come in time";
        return request;
    }
  }
}

std::string ReadAnswerLine(int connection, Clock& clock) {
  const Deadline deadline(clock, kAnswerWaitMilliseconds);
  std::string received;
  for (;;) {
    const size_t line_end = received.find('\n');
    if (line_end != std::string::npos) return received.substr(0, line_end + 1);
    if (received.size() > kLongestAnswer) return {};
    switch (ReadMore(connection, deadline, received)) {
      case Reading::kMore:
        break;
      case Reading::kEnded:
        return received;
      case Reading::kTimeOver:
        return {};
    }
  }
}

}  // namespace popnote
