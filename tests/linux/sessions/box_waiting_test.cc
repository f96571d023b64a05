#include "sessions/box_waiting.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "fake_clock.h"

namespace popnote {
namespace {

// What a box's process does with the writing end of its pipe, and when.
struct Box {
  enum class Says { kUp, kFails, kNothing };
  int session;
  Says says;
  int64_t at = 0;  // milliseconds after the start
};

struct Waited {
  int reached;
  int64_t milliseconds;      // how long the wait took
  std::vector<bool> closed;  // whether each pipe's reading end was closed
};

Waited WaitFor(const std::vector<Box>& boxes) {
  std::vector<BoxOnTheWay> on_the_way;
  std::vector<int> writing_ends;
  for (const Box& box : boxes) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    on_the_way.push_back({ends[0], box.session});
    writing_ends.push_back(ends[1]);
  }
  std::vector<bool> done(boxes.size(), false);
  FakeClock clock([&](int64_t now) {
    int64_t next = FakeClock::kNever;
    for (size_t index = 0; index < boxes.size(); ++index) {
      const Box& box = boxes[index];
      if (done[index] || box.says == Box::Says::kNothing) continue;
      if (now < box.at) {
        next = std::min(next, box.at);
        continue;
      }
      if (box.says == Box::Says::kUp) {
        EXPECT_EQ(write(writing_ends[index], "1", 1), 1);
      }
      close(writing_ends[index]);
      done[index] = true;
    }
    return next;
  });
  Waited waited{WaitForBoxes(on_the_way, clock), clock.Milliseconds(), {}};
  for (size_t index = 0; index < boxes.size(); ++index) {
    waited.closed.push_back(fcntl(on_the_way[index].box_up, F_GETFD) < 0);
    if (!done[index]) close(writing_ends[index]);
  }
  return waited;
}

using Says = Box::Says;

TEST(BoxWaitingTest, CountsTheSessionsWhoseBoxesCameUp) {
  const Waited waited = WaitFor({{1, Says::kUp, 10},
                                 {2, Says::kFails, 20},
                                 {3, Says::kUp, 29999},
                                 // A console's desktop and its terminal: one session.
                                 {4, Says::kUp, 5},
                                 {4, Says::kUp, 7}});
  EXPECT_EQ(waited.reached, 3);
  EXPECT_EQ(waited.milliseconds, 29999);
  EXPECT_EQ(waited.closed, std::vector<bool>(5, true));
}

// A box that never says anything, whose process hangs on its display, is waited for half a
// minute, however many boxes came up meanwhile, and no longer.
TEST(BoxWaitingTest, BoxThatNeverComesUpIsGivenUpAfterHalfAMinute) {
  const Waited waited = WaitFor({{1, Says::kNothing}, {2, Says::kUp, 100}, {3, Says::kNothing}});
  EXPECT_EQ(waited.reached, 1);
  EXPECT_EQ(waited.milliseconds, 30000);
  EXPECT_EQ(waited.closed, std::vector<bool>(3, true));
}

TEST(BoxWaitingTest, FailedBoxesEndTheWaitAtOnce) {
  const Waited waited = WaitFor({{1, Says::kFails, 0}, {2, Says::kFails, 3}});
  EXPECT_EQ(waited.reached, 0);
  EXPECT_EQ(waited.milliseconds, 3);
  EXPECT_EQ(WaitFor({}).milliseconds, 0);
}

}  // namespace
}  // namespace popnote
