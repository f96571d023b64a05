#include "service/timed_reading.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fake_clock.h"

namespace popnote {
namespace {

using Status = ParsedRequest::Status;

// The other end of a connection: sends `bytes`, `burst` of them at once and then one more
// every `interval` milliseconds (none more after the burst when the interval is kNever),
// and, with `hang_up`, closes its end once all are sent.
struct Sender {
  Sender(std::string bytes_to_send, size_t at_once, int64_t each_after, bool then_hang_up = false)
      : bytes(std::move(bytes_to_send)),
        burst(at_once),
        interval(each_after),
        hang_up(then_hang_up) {}

  std::string bytes;
  size_t burst;
  int64_t interval;
  bool hang_up;
};

class Connection {
 public:
  explicit Connection(const Sender& sender) : sender_(sender) {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
  }
  ~Connection() {
    close(ends_[0]);
    if (ends_[1] >= 0) close(ends_[1]);
  }

  int ReadingEnd() const { return ends_[0]; }

  // What the sender does at `now`; it acts from time 0.
  int64_t Act(int64_t now) {
    while (sent_ < sender_.bytes.size() && now >= next_) {
      const size_t count = sent_ == 0 ? std::min(sender_.burst, sender_.bytes.size()) : 1;
      EXPECT_EQ(write(ends_[1], sender_.bytes.data() + sent_, count), static_cast<ssize_t>(count));
      sent_ += count;
      next_ = sender_.interval == FakeClock::kNever ? FakeClock::kNever : next_ + sender_.interval;
    }
    if (sent_ == sender_.bytes.size()) {
      if (sender_.hang_up && ends_[1] >= 0) {
        close(ends_[1]);
        ends_[1] = -1;
      }
      return FakeClock::kNever;
    }
    return next_;
  }

 private:
  const Sender sender_;
  int ends_[2] = {-1, -1};
  size_t sent_ = 0;
  int64_t next_ = 0;
};

FakeClock ClockOf(Connection& connection) {
  return FakeClock([&connection](int64_t now) { return connection.Act(now); });
}

const std::string kRequest = RequestFor({"/M:Mains power lost", "/I:48"});
const std::string kLongRequest = RequestFor({std::string(1000, 'x')});

// A caller has 10 seconds for its whole request, however it sends it: a limit that starts
// again with each byte, or goes on without end once it is past, would let a caller hold
// the service for ever.
TEST(TimedReadingTest, RequestThatIsNotWholeInTenSecondsIsRefusedThen) {
  struct Case {
    const char* caller;
    Sender sender;
  };
  const std::vector<Case> cases = {
      {"silent", {"", 0, FakeClock::kNever}},
      {"first line, then nothing", {kLongRequest, 15, FakeClock::kNever}},
      {"all but the last byte", {kRequest, kRequest.size() - 1, FakeClock::kNever}},
      {"a byte every 200 ms", {kLongRequest, 1, 200}},
      {"a byte every 9.9 s", {kLongRequest, 1, 9900}},
  };
  for (const auto& test : cases) {
    Connection connection(test.sender);
    FakeClock clock = ClockOf(connection);
    const ParsedRequest request = ReadRequest(connection.ReadingEnd(), clock);
    EXPECT_EQ(request.status, Status::kMalformed) << test.caller;
    EXPECT_EQ(request.problem, "did not come in time") << test.caller;
    EXPECT_EQ(clock.Milliseconds(), 10000) << test.caller;
  }
}

TEST(TimedReadingTest, RequestWholeWithinTenSecondsIsTaken) {
  struct Case {
    const char* caller;
    Sender sender;
    int64_t taken_at;
  };
  const std::vector<Case> cases = {
      {"at once", {kRequest, kRequest.size(), FakeClock::kNever}, 0},
      {"a byte every 200 ms",
       {kRequest, 1, 200},
       200 * (static_cast<int64_t>(kRequest.size()) - 1)},
      {"the last byte at 9999 ms", {kRequest, kRequest.size() - 1, 9999}, 9999},
  };
  for (const auto& test : cases) {
    Connection connection(test.sender);
    FakeClock clock = ClockOf(connection);
    const ParsedRequest request = ReadRequest(connection.ReadingEnd(), clock);
    EXPECT_EQ(request.status, Status::kComplete) << test.caller;
    EXPECT_EQ(request.arguments, (std::vector<std::string>{"/M:Mains power lost", "/I:48"}))
        << test.caller;
    EXPECT_EQ(clock.Milliseconds(), test.taken_at) << test.caller;
  }
}

TEST(TimedReadingTest, RequestCutShortByTheCallerIsRefusedAtOnce) {
  Connection connection({kRequest.substr(0, 20), 20, FakeClock::kNever, true});
  FakeClock clock = ClockOf(connection);
  const ParsedRequest request = ReadRequest(connection.ReadingEnd(), clock);
  EXPECT_EQ(request.status, Status::kMalformed);
  EXPECT_EQ(request.problem, "is cut short");
  EXPECT_EQ(clock.Milliseconds(), 0);
}

// A caller waits a minute for the service's answer line, however the service sends it.
TEST(TimedReadingTest, AnswerThatIsNotWholeInAMinuteIsNone) {
  const std::string answer = AnswerFor(0, "reached 1 of 1 login sessions");
  const std::string endless(5000, 'x');
  struct Case {
    const char* service;
    Sender sender;
  };
  const std::vector<Case> cases = {
      {"silent", {"", 0, FakeClock::kNever}},
      {"all but the line end", {answer, answer.size() - 1, FakeClock::kNever}},
      {"a byte every 2 s", {answer, 1, 2000}},
      {"a byte every 50 ms, without a line end", {endless, 1, 50}},
  };
  for (const auto& test : cases) {
    Connection connection(test.sender);
    FakeClock clock = ClockOf(connection);
    EXPECT_EQ(ReadAnswerLine(connection.ReadingEnd(), clock), "") << test.service;
    EXPECT_EQ(clock.Milliseconds(), 60000) << test.service;
  }
}

// No answer of the service's is longer than a page: more without a line end is none, and
// the caller reads no further.
TEST(TimedReadingTest, AnswerLongerThanAnyIsNoneAtOnce) {
  const std::string endless(5000, 'x');
  Connection connection({endless, endless.size(), FakeClock::kNever});
  FakeClock clock = ClockOf(connection);
  EXPECT_EQ(ReadAnswerLine(connection.ReadingEnd(), clock), "");
  EXPECT_EQ(clock.Milliseconds(), 0);
}

TEST(TimedReadingTest, AnswerLineIsTakenAtItsLineEnd) {
  const std::string answer = AnswerFor(1, "nobody is logged in");
  struct Case {
    const char* service;
    Sender sender;
    std::string read;
    int64_t taken_at;
  };
  const std::vector<Case> cases = {
      // systemd keeps its copy of the connection open: the line end says it is whole.
      {"the line, then nothing", {answer, answer.size(), FakeClock::kNever}, answer, 0},
      {"the line, then more", {answer + "more", answer.size() + 4, FakeClock::kNever}, answer, 0},
      {"a byte every 1 s",
       {answer, 1, 1000},
       answer,
       1000 * (static_cast<int64_t>(answer.size()) - 1)},
      {"part, then the end of the connection",
       {"POPNOTE/1 0", 11, FakeClock::kNever, true},
       "POPNOTE/1 0",
       0},
  };
  for (const auto& test : cases) {
    Connection connection(test.sender);
    FakeClock clock = ClockOf(connection);
    EXPECT_EQ(ReadAnswerLine(connection.ReadingEnd(), clock), test.read) << test.service;
    EXPECT_EQ(clock.Milliseconds(), test.taken_at) << test.service;
  }
}

}  // namespace
}  // namespace popnote
