// The time that the waits of the login sessions' delivery are measured in: the monotonic
// clock, which a change of the system's time does not move.
#ifndef POPNOTE_MONOTONIC_CLOCK_H_
#define POPNOTE_MONOTONIC_CLOCK_H_

#include <time.h>

#include <cstdint>

namespace popnote {

inline int64_t MillisecondsNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace popnote

#endif  // POPNOTE_MONOTONIC_CLOCK_H_
