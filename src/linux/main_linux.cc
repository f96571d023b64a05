// popnote's entry point on Linux. The command line, the socket service and the delivery
// to the login sessions, a terminal's box among them, run here, without GTK; a box on a
// display is the dialog program's (main_dialog.cc).
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "box_elsewhere.h"
#include "dialog_program.h"
#include "help_and_version.h"
#include "popup.h"
#include "service/socket_service.h"
#include "unshown_box.h"

namespace {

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
  // Started by socket activation, popnote is the socket service. Only then is libsystemd
  // asked, which is loaded on its first call (posix/systemd_on_demand.cc).
  if (std::getenv("LISTEN_FDS") != nullptr && sd_listen_fds(1) == 1) {
    return popnote::ServeSocket(SD_LISTEN_FDS_START);
  }
  // GTK never runs as root: root's box goes to the login sessions, even from a desktop,
  // whose user then gets it as any other.
  if (popnote::BoxForDialog() && geteuid() != 0) popnote::StartDialogProgram(argv);
  // The date and time are written in the user's own settings.
  std::setlocale(LC_TIME, "");
  return ShowElsewhere(argc, argv);
}
