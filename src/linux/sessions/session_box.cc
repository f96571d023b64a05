#include "sessions/session_box.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace popnote {

bool ShowsSessionDialog() {
  const char* box = std::getenv(kSessionBoxVariable);
  return box != nullptr && std::strcmp(box, kDialogBox) == 0;
}

void ReportBoxUp() {
  static bool reported = false;
  if (reported) return;
  reported = true;
  // The popnote that waits for the byte may have given up and gone: that must not end
  // this one, whose box stays up for its user.
  signal(SIGPIPE, SIG_IGN);
  const char up = '1';
  if (write(kBoxUpDescriptor, &up, 1) < 0) {
    // Nobody waits any more; the box is up all the same.
  }
  close(kBoxUpDescriptor);
}

}  // namespace popnote
