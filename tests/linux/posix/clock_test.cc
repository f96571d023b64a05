/*
 * Checks that a Deadline shares one limit among the sleeps and polls made through it, and that the
 * system clock really waits. The Deadline tests run on FakeClock, so their times are exact and
 * cost no real waiting.
 */
#include "posix/clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fake_clock.h"

namespace popnote {
namespace {

TEST(DeadlineTest, LimitsAWholeWaitHoweverItIsCut) {
  FakeClock clock;
  const Deadline deadline(clock, 1000);
  EXPECT_EQ(deadline.Left(), 1000);
  deadline.Sleep(300);
  EXPECT_EQ(deadline.Left(), 700);
  EXPECT_FALSE(deadline.Passed());
  // A poll waits for what is left and no more.
  EXPECT_EQ(deadline.Poll(nullptr, 0), 0);
  EXPECT_EQ(clock.Milliseconds(), 1000);
  EXPECT_TRUE(deadline.Passed());
  EXPECT_EQ(deadline.Left(), 0);
  // Past the limit, nothing waits any more.
  EXPECT_EQ(deadline.Poll(nullptr, 0), 0);
  deadline.Sleep(300);
  EXPECT_EQ(clock.Milliseconds(), 1000);
}

TEST(DeadlineTest, PastTheLimitNothingIsReadyAnyMore) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The byte is never read, so the pipe stays readable throughout; the later 0 from Poll can come
  // only from the passed limit.
  ASSERT_EQ(write(ends[1], "x", 1), 1);
  pollfd readable = {ends[0], POLLIN, 0};
  FakeClock clock;
  const Deadline deadline(clock, 1000);
  EXPECT_EQ(deadline.Poll(&readable, 1), 1);
  deadline.Sleep(1000);
  EXPECT_EQ(deadline.Poll(&readable, 1), 0);
  close(ends[0]);
  close(ends[1]);
}

TEST(DeadlineTest, SleepEndsAtTheLimit) {
  FakeClock clock;
  const Deadline deadline(clock, 1000);
  deadline.Sleep(5000);
  EXPECT_EQ(clock.Milliseconds(), 1000);
  EXPECT_TRUE(deadline.Passed());
}

TEST(SystemClockTest, PollWaitsForItsTime) {
  Clock& clock = SystemClock();
  const int64_t start = clock.Milliseconds();
  EXPECT_EQ(clock.Poll(nullptr, 0, 50), 0);
  clock.Sleep(50);
  // Two waits of 50 make at least 100; there is no upper bound, since a busy machine may take
  // longer.
  EXPECT_GE(clock.Milliseconds() - start, 100);
}

}  // namespace
}  // namespace popnote
