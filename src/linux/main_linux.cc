// Popnote's entry point on Linux.
#include <clocale>
#include <cstdio>

#include "help_and_version.h"
#include "platform_gtk.h"
#include "popup.h"

namespace {

// The code of a run that failed: a box that could not be shown counts as one.
constexpr int kFailedExitCode = 1;

}  // namespace

int main(int argc, char** argv) {
  if (const auto text = popnote::HelpOrVersionText(argc, argv)) {
    std::fwrite(text->data(), 1, text->size(), stdout);
    return 0;
  }
  // The date and time are written in the user's own settings.
  std::setlocale(LC_TIME, "");
  popnote::GtkPlatform platform(argc, argv);
  const int exit_code = popnote::RunProgram(platform);
  return platform.BoxWentToStandardError() ? kFailedExitCode : exit_code;
}
