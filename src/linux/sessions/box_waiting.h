// The wait for a delivery's boxes to come up. The process that shows a box says it is up
// with one byte on a pipe (session_box.h), and one that fails ends without a word.
#ifndef POPNOTE_BOX_WAITING_H_
#define POPNOTE_BOX_WAITING_H_

#include <vector>

#include "posix/clock.h"

namespace popnote {

// A box on its way up: the reading end of the pipe on which it says so, and the number of
// its session (a session may have two boxes, a dialog and the text on its terminal).
struct BoxOnTheWay {
  int box_up;
  int session;
};

// Waits until each box is up or has failed, but no longer than half a minute, for a dialog
// on a slow or busy display; closes the pipes and returns how many sessions got a box up.
int WaitForBoxes(std::vector<BoxOnTheWay> boxes, Clock& clock);

}  // namespace popnote

#endif  // POPNOTE_BOX_WAITING_H_
