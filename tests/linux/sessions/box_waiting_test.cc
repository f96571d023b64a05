#include "sessions/box_waiting.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "fake_clock.h"
#include "untrusted/box_report.h"

namespace popnote {
namespace {

// What a box's process writes on its report's pipe before it closes it, and when; a
// process that hangs on its display never does. A box whose process leaves the pipe open
// (as a child of it that holds the pipe would) writes and never closes it, and may write
// more a moment after its report.
struct Box {
  int session;
  std::string report;
  int64_t at = 0;  // milliseconds after the start
  bool hangs = false;
  bool stays_open = false;
  std::string more = "";  // written a millisecond after the report
};

struct Waited {
  WaitedBoxes boxes;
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
  // The writes that each box has still to make, and when.
  std::vector<std::deque<std::pair<int64_t, std::string>>> writes(boxes.size());
  for (size_t index = 0; index < boxes.size(); ++index) {
    const Box& box = boxes[index];
    if (box.hangs) continue;
    writes[index].push_back({box.at, box.report});
    if (!box.more.empty()) writes[index].push_back({box.at + 1, box.more});
  }
  FakeClock clock([&](int64_t now) {
    int64_t next = FakeClock::kNever;
    for (size_t index = 0; index < boxes.size(); ++index) {
      auto& pending = writes[index];
      while (!pending.empty() && pending.front().first <= now) {
        const std::string& bytes = pending.front().second;
        EXPECT_EQ(write(writing_ends[index], bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        pending.pop_front();
        if (pending.empty() && !boxes[index].stays_open) {
          close(writing_ends[index]);
          writing_ends[index] = -1;
        }
      }
      if (!pending.empty()) next = std::min(next, pending.front().first);
    }
    return next;
  });
  Waited waited{WaitForBoxes(on_the_way, clock), clock.Milliseconds(), {}};
  for (size_t index = 0; index < boxes.size(); ++index) {
    waited.closed.push_back(fcntl(on_the_way[index].report, F_GETFD) < 0);
    if (writing_ends[index] >= 0) close(writing_ends[index]);
  }
  return waited;
}

std::vector<std::string> WhysOf(const WaitedBoxes& boxes) {
  std::vector<std::string> whys;
  for (const BoxOutcome& outcome : boxes.outcomes) whys.push_back(outcome.up ? "up" : outcome.why);
  return whys;
}

TEST(BoxWaitingTest, CountsTheSessionsWhoseBoxesCameUpAndSaysWhyOthersDidNot) {
  const Waited waited = WaitFor({{1, "1", 10},
                                 {2, "cannot open the X display\n", 20},
                                 {3, "1", 29999},
                                 // A console's desktop and its terminal: one session.
                                 {4, "1", 5},
                                 {4, "1", 7},
                                 {5, "", 9}});
  EXPECT_EQ(waited.boxes.reached, 3);
  EXPECT_EQ(WhysOf(waited.boxes),
            (std::vector<std::string>{"up", "cannot open the X display", "up", "up", "up",
                                      "its box ended before it came up"}));
  EXPECT_EQ(waited.milliseconds, 29999);
  EXPECT_EQ(waited.closed, std::vector<bool>(6, true));
}

// A box that never says anything, whose process hangs on its display, is waited for half a
// minute, however many boxes came up meanwhile, and no longer.
TEST(BoxWaitingTest, BoxThatNeverComesUpIsGivenUpAfterHalfAMinute) {
  const Waited waited = WaitFor({{1, "", 0, true}, {2, "1", 100}, {3, "", 0, true}});
  EXPECT_EQ(waited.boxes.reached, 1);
  EXPECT_EQ(WhysOf(waited.boxes), (std::vector<std::string>{"its box did not come up in time", "up",
                                                            "its box did not come up in time"}));
  EXPECT_EQ(waited.milliseconds, 30000);
  EXPECT_EQ(waited.closed, std::vector<bool>(3, true));
}

TEST(BoxWaitingTest, FailedBoxesEndTheWaitAtOnce) {
  const Waited waited = WaitFor({{1, "cannot open its terminal\n", 0}, {2, "", 3}});
  EXPECT_EQ(waited.boxes.reached, 0);
  EXPECT_EQ(waited.milliseconds, 3);
  EXPECT_EQ(WaitFor({}).milliseconds, 0);
}

// A box's process may leave its report's pipe open, as its children may hold it: a report
// is whole once it says the box is up, or at its longest, whatever comes after it.
TEST(BoxWaitingTest, AReportIsWholeOnceUpOrAtItsLongestWhileThePipeStaysOpen) {
  const std::string longest(kLongestBoxReport, 'x');
  const std::string start(100, 'y');
  const Waited waited = WaitFor({{1, "1", 10, false, true},
                                 {2, longest, 20, false, true},
                                 {3, start, 0, false, true, std::string(1000, 'z')}});
  EXPECT_EQ(waited.boxes.reached, 1);
  EXPECT_EQ(WhysOf(waited.boxes),
            (std::vector<std::string>{"up", longest,
                                      start + std::string(kLongestBoxReport - start.size(), 'z')}));
  EXPECT_EQ(waited.milliseconds, 20);
  EXPECT_EQ(waited.closed, std::vector<bool>(3, true));
}

// The box's process is its user's: what it reports reaches root's log as one line of
// printable ASCII, and a report that never ends holds nobody up.
TEST(BoxWaitingTest, WhateverABoxReportsRootReadsABoundedLine) {
  const std::string endless(1 << 16, 'x');
  const Waited waited = WaitFor({{1, "\x1b[2Jowned\nmore", 0}, {2, endless, 0}});
  EXPECT_EQ(WhysOf(waited.boxes),
            (std::vector<std::string>{"?[2Jowned", endless.substr(0, kLongestBoxReport)}));
}

}  // namespace
}  // namespace popnote
