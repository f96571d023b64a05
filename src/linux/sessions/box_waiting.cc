#include "sessions/box_waiting.h"

#include <unistd.h>

#include <cerrno>
#include <set>

namespace popnote {
namespace {

// A terminal's box gives up by itself sooner (platform_terminal.cc).
constexpr int64_t kBoxWaitMilliseconds = 30000;

}  // namespace

int WaitForBoxes(std::vector<BoxOnTheWay> boxes, Clock& clock) {
  const Deadline deadline(clock, kBoxWaitMilliseconds);
  std::set<int> reached;
  while (!boxes.empty() && !deadline.Passed()) {
    std::vector<pollfd> waiting;
    for (const BoxOnTheWay& box : boxes) waiting.push_back({box.box_up, POLLIN, 0});
    if (deadline.Poll(waiting.data(), waiting.size()) < 0) break;
    std::vector<BoxOnTheWay> still_on_the_way;
    for (size_t index = 0; index < waiting.size(); ++index) {
      char byte = 0;
      const pollfd& box = waiting[index];
      const ssize_t count = box.revents != 0 ? read(box.fd, &byte, 1) : -1;
      if (box.revents == 0 || (count < 0 && errno == EINTR)) {
        still_on_the_way.push_back(boxes[index]);
        continue;
      }
      if (count == 1) reached.insert(boxes[index].session);
      close(box.fd);
    }
    boxes.swap(still_on_the_way);
  }
  for (const BoxOnTheWay& box : boxes) close(box.box_up);
  return static_cast<int>(reached.size());
}

}  // namespace popnote
