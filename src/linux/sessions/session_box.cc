#include "sessions/session_box.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "untrusted/box_report.h"

namespace popnote {
namespace {

// Writes `report` once: the popnote that waits for it may have given up and gone, which
// must not end this process, whose box may stay up for its user.
void Report(const std::string& report) {
  static bool reported = false;
  if (reported) return;
  reported = true;
  signal(SIGPIPE, SIG_IGN);
  if (write(kBoxReportDescriptor, report.data(), report.size()) < 0) {
    // Nobody waits any more.
  }
  close(kBoxReportDescriptor);
}

}  // namespace

bool ShowsSessionDialog() {
  const char* box = std::getenv(kSessionBoxVariable);
  return box != nullptr && std::strcmp(box, kDialogBox) == 0;
}

void ReportBoxUp() { Report(std::string(1, kBoxIsUp)); }

void ReportBoxFailed(const std::string& why) { Report(why + "\n"); }

}  // namespace popnote
