#include "sessions/box_waiting.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "untrusted/box_report.h"

namespace popnote {
namespace {

// A terminal's box gives up by itself sooner (platform_terminal.cc).
constexpr int64_t kBoxWaitMilliseconds = 30000;

// A box's report as it comes in.
struct Report {
  std::string said;
  bool ended = false;
};

// Reads what `pipe` holds into `report`; a report is whole at the end of the pipe, once it
// says the box is up, or at its longest.
void ReadReport(int pipe, Report& report) {
  char buffer[kLongestBoxReport];
  const ssize_t count = read(pipe, buffer, kLongestBoxReport - report.said.size());
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (count > 0) report.said.append(buffer, static_cast<size_t>(count));
  report.ended =
      count <= 0 || report.said.front() == kBoxIsUp || report.said.size() == kLongestBoxReport;
}

BoxOutcome OutcomeOf(const Report& report) {
  if (!report.ended) return {false, "its box did not come up in time"};
  if (report.said.empty()) return {false, "its box ended before it came up"};
  if (report.said.front() == kBoxIsUp) return {true, ""};
  return {false, ReportedWhy(report.said)};
}

}  // namespace

WaitedBoxes WaitForBoxes(const std::vector<BoxOnTheWay>& boxes, Clock& clock) {
  const Deadline deadline(clock, kBoxWaitMilliseconds);
  std::vector<Report> reports(boxes.size());
  for (;;) {
    std::vector<pollfd> waiting;
    std::vector<size_t> indexes;
    for (size_t index = 0; index < boxes.size(); ++index) {
      if (reports[index].ended) continue;
      waiting.push_back({boxes[index].report, POLLIN, 0});
      indexes.push_back(index);
    }
    if (waiting.empty() || deadline.Passed() || deadline.Poll(waiting.data(), waiting.size()) < 0) {
      break;
    }
    for (size_t position = 0; position < waiting.size(); ++position) {
      if (waiting[position].revents != 0)
        ReadReport(waiting[position].fd, reports[indexes[position]]);
    }
  }
  WaitedBoxes waited;
  std::set<int> reached;
  for (size_t index = 0; index < boxes.size(); ++index) {
    close(boxes[index].report);
    waited.outcomes.push_back(OutcomeOf(reports[index]));
    if (waited.outcomes.back().up) reached.insert(boxes[index].session);
  }
  waited.reached = static_cast<int>(reached.size());
  return waited;
}

}  // namespace popnote
