// The entry point of popnote's dialog program, the only one of popnote's programs that
// loads GTK. popnote starts it in its own place for a box on the display its environment
// names, and so does the delivery to a login session's desktop, as the session's user.
#include <sys/prctl.h>
#include <unistd.h>

#include <clocale>

#include "dialog/platform_gtk.h"
#include "dialog_program.h"
#include "popup.h"
#include "sessions/session_box.h"
#include "unshown_box.h"

int main(int argc, char** argv) {
  // Started by popnote from an open file, the program would be named for its descriptor.
  prctl(PR_SET_NAME, "popnote-dialog");
  // The date and time are written in the user's own settings.
  std::setlocale(LC_TIME, "");
  const bool for_session = popnote::ShowsSessionDialog();
  // GTK never runs as root, whoever starts this program: popnote takes root's box to the
  // login sessions instead.
  if (geteuid() == 0) {
    if (!for_session) popnote::HandBackToPopnote(argv);
    return 1;
  }
  popnote::GtkPlatform platform(argc, argv);
  if (for_session) {
    platform.WhenShown(popnote::ReportBoxUp);
    platform.OnlyOnRootsOrOwnServer();
  }
  const int exit_code = popnote::RunProgram(platform);
  const char* unshown = platform.UnshownBox();
  if (unshown == nullptr) return exit_code;
  // A box for a login session goes nowhere else: root, which started this program, says
  // why in its own log. The failure report goes to standard error, and any other box
  // back to popnote, which takes it to the login sessions.
  if (for_session) {
    popnote::ReportBoxFailed(platform.RefusedAServer()
                                 ? "its display's server is neither root's nor its user's"
                                 : popnote::DisplayProblem());
    return 1;
  }
  if (exit_code == 0) popnote::HandBackToPopnote(argv);
  return popnote::WriteBoxToStandardError(unshown);
}
