// The wait for a delivery's boxes to come up. The process that shows a box reports on a
// pipe that the box is up, or why it is not (session_box.h, untrusted/box_report.h).
#ifndef POPNOTE_BOX_WAITING_H_
#define POPNOTE_BOX_WAITING_H_

#include <string>
#include <vector>

#include "posix/clock.h"

namespace popnote {

// A box on its way up: the reading end of the pipe of its report, and the number of its
// session (a session may have two boxes, a dialog and the text on its terminal).
struct BoxOnTheWay {
  int report;
  int session;
};

// How a box went: up, or why it is not.
struct BoxOutcome {
  bool up = false;
  std::string why;
};

struct WaitedBoxes {
  int reached = 0;                   // the sessions that got a box up
  std::vector<BoxOutcome> outcomes;  // in the order of the boxes
};

// Waits until each box is up or has failed, but no longer than half a minute, for a dialog
// on a slow or busy display, and closes the pipes.
WaitedBoxes WaitForBoxes(const std::vector<BoxOnTheWay>& boxes, Clock& clock);

}  // namespace popnote

#endif  // POPNOTE_BOX_WAITING_H_
