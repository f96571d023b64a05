// Popnote's entry point on Linux.
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>

#include "box_elsewhere.h"
#include "dialog/platform_gtk.h"
#include "help_and_version.h"
#include "popup.h"
#include "service/socket_service.h"
#include "sessions/session_box.h"
#include "terminal/platform_terminal.h"

namespace {

// A box for a text login session: written to the session's terminal, standard output.
int ShowInTerminal(int argc, char** argv) {
  popnote::TerminalPlatform platform(argc, argv, STDOUT_FILENO);
  const int exit_code = popnote::RunProgram(platform);
  if (!platform.AllWritten()) {
    const char* terminal = ttyname(STDOUT_FILENO);
    std::fprintf(stderr, "popnote: the terminal %s did not take the message in time\n",
                 terminal != nullptr ? terminal : "");
    return 1;
  }
  popnote::ReportBoxUp();
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto text = popnote::HelpOrVersionText(argc, argv)) {
    std::fwrite(text->data(), 1, text->size(), stdout);
    return 0;
  }
  // popnote.socket hands the service a connection of its own, as systemd's socket
  // activation does.
  if (sd_listen_fds(1) == 1) return popnote::ServeConnection(SD_LISTEN_FDS_START);
  // The date and time are written in the user's own settings.
  std::setlocale(LC_TIME, "");
  const popnote::SessionBox box = popnote::SessionBoxOfThisProcess();
  if (box == popnote::SessionBox::kTerminal) return ShowInTerminal(argc, argv);
  popnote::GtkPlatform platform(argc, argv);
  if (box == popnote::SessionBox::kDialog) platform.WhenShown(popnote::ReportBoxUp);
  const int exit_code = popnote::RunProgram(platform);
  const char* unshown = platform.UnshownBox();
  if (unshown == nullptr) return exit_code;
  // A box shown for a login session, and the failure report, go nowhere else.
  if (box == popnote::SessionBox::kDialog || exit_code != 0) {
    return popnote::WriteBoxToStandardError(unshown);
  }
  return popnote::ShowBoxInLoginSessions(argc, argv, unshown);
}
