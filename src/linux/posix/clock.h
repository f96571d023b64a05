// The clock that every wait on another party is measured in, and the waits themselves.
// The system's is the monotonic clock, which a change of the system's time does not move;
// the tests put a clock of their own in its place, to see each time limit hold against a
// party that misbehaves.
#ifndef POPNOTE_CLOCK_H_
#define POPNOTE_CLOCK_H_

#include <poll.h>

#include <cstddef>
#include <cstdint>

namespace popnote {

class Clock {
 public:
  virtual ~Clock() = default;

  virtual int64_t Milliseconds() = 0;
  // poll(2) for at most `milliseconds`, 0 or more: how many of the descriptors have
  // events, 0 when none has (the time passed, or a signal came), -1 on an error.
  virtual int Poll(pollfd* descriptors, size_t count, int64_t milliseconds) = 0;
  virtual void Sleep(int64_t milliseconds) = 0;
};

// The monotonic clock of the system.
Clock& SystemClock();

// A time limit on a whole wait, however many polls it takes.
class Deadline {
 public:
  Deadline(Clock& clock, int64_t milliseconds)
      : clock_(clock), end_(clock.Milliseconds() + milliseconds) {}

  // What is left of the time; 0 once it has passed.
  int64_t Left() const;
  bool Passed() const { return Left() == 0; }
  // Polls for at most what is left of the time, as Clock::Poll; 0 at once when it has
  // passed.
  int Poll(pollfd* descriptors, size_t count) const;
  // Sleeps for `milliseconds`, but not past the limit.
  void Sleep(int64_t milliseconds) const;

 private:
  Clock& clock_;
  const int64_t end_;
};

}  // namespace popnote

#endif  // POPNOTE_CLOCK_H_
