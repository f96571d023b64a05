// A clock for the unit tests whose time moves only when the code under test waits, so that
// a wait of a minute takes no time and a wait without end shows as one. The party on the
// other end is the test's: at each wait it acts (sends a byte, answers a request) and says
// when it next acts of its own accord. A wait ends when a descriptor it polls is ready;
// otherwise the clock moves to the other party's next act, or, when that comes after the
// wait's end, to the wait's end.
#ifndef POPNOTE_TESTS_LINUX_FAKE_CLOCK_H_
#define POPNOTE_TESTS_LINUX_FAKE_CLOCK_H_

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>

#include "posix/clock.h"

namespace popnote {

class FakeClock : public Clock {
 public:
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
  // Longer than any limit of the program: a wait that gets here would never have ended.
  static constexpr int64_t kEndOfTest = 60LL * 60 * 1000;
  // More waits than any limit allows: a loop that waits for nothing.
  static constexpr int kMostWaits = 1000000;

  // Acts at the time it is given, and returns when it next acts by itself (kNever: only
  // when the code under test waits again).
  using Party = std::function<int64_t(int64_t now)>;

  explicit FakeClock(Party other_party = [](int64_t) { return kNever; })
      : other_party_(std::move(other_party)) {}

  int64_t Milliseconds() override { return now_; }

  int Poll(pollfd* descriptors, size_t count, int64_t milliseconds) override {
    CountWait();
    const int64_t end = milliseconds < 0 ? kNever : now_ + milliseconds;
    for (;;) {
      const int64_t next_act = other_party_(now_);
      const int ready = ::poll(descriptors, count, 0);
      if (ready != 0) return ready;
      if (next_act > end) {
        MoveTo(end);
        return 0;
      }
      MoveTo(std::max(now_, next_act) + (next_act <= now_ ? 1 : 0));
    }
  }

  void Sleep(int64_t milliseconds) override {
    CountWait();
    other_party_(now_);
    MoveTo(now_ + std::max<int64_t>(milliseconds, 0));
  }

 private:
  void CountWait() {
    if (++waits_ > kMostWaits) throw std::runtime_error("the waits never end");
  }

  void MoveTo(int64_t time) {
    if (time >= kEndOfTest) throw std::runtime_error("a wait went on past every time limit");
    now_ = time;
  }

  Party other_party_;
  int64_t now_ = 0;
  int waits_ = 0;
};

}  // namespace popnote

#endif  // POPNOTE_TESTS_LINUX_FAKE_CLOCK_H_
