// popnote's entry point on Linux. The command line, the socket service, the delivery to
// the login sessions and a terminal's box run here, without GTK; a box on a display is
// the dialog program's (main_dialog.cc).
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>

#include "box_elsewhere.h"
#include "dialog_program.h"
#include "help_and_version.h"
#include "popup.h"
#include "service/socket_service.h"
#include "sessions/session_box.h"
#include "terminal/platform_terminal.h"
#include "unshown_box.h"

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

// A box without a display: for the login sessions, or, with the failure report, for
// standard error.
int ShowElsewhere(int argc, char** argv) {
  popnote::UnshownBoxPlatform platform(argc, argv);
  const int exit_code = popnote::RunProgram(platform);
  const char* box = platform.Box();
  if (box == nullptr) return exit_code;
  if (exit_code != 0) return popnote::WriteBoxToStandardError(box);
  return popnote::ShowBoxInLoginSessions(argc, argv, box);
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
  if (popnote::SessionBoxOfThisProcess() == popnote::SessionBox::kTerminal) {
    return ShowInTerminal(argc, argv);
  }
  if (popnote::BoxForDialog()) popnote::StartDialogProgram(argv);
  return ShowElsewhere(argc, argv);
}
