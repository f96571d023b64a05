#include "posix/clock.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace popnote {
namespace {

class MonotonicClock : public Clock {
 public:
  int64_t Milliseconds() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  }

  int Poll(pollfd* descriptors, size_t count, int64_t milliseconds) override {
    const int result =
        poll(descriptors, count, static_cast<int>(std::min<int64_t>(milliseconds, INT_MAX)));
    return result < 0 && errno == EINTR ? 0 : result;
  }

  void Sleep(int64_t milliseconds) override {
    const timespec pause = {static_cast<time_t>(milliseconds / 1000),
                            static_cast<long>(milliseconds % 1000) * 1000000};
    nanosleep(&pause, nullptr);
  }
};

}  // namespace

Clock& SystemClock() {
  static MonotonicClock clock;
  return clock;
}

int64_t Deadline::Left() const { return std::max<int64_t>(end_ - clock_.Milliseconds(), 0); }

int Deadline::Poll(pollfd* descriptors, size_t count) const {
  const int64_t left = Left();
  if (left == 0) return 0;
  return clock_.Poll(descriptors, count, left);
}

void Deadline::Sleep(int64_t milliseconds) const {
  const int64_t pause = std::min(milliseconds, Left());
  if (pause > 0) clock_.Sleep(pause);
}

}  // namespace popnote
