// Popnote's entry point on Linux.
#include <clocale>
#include <cstdio>

#include "platform_gtk.h"
#include "popup.h"

namespace {

// The code of a run that failed; there is no box for the report without a display.
constexpr int kNoDisplayExitCode = 1;

}  // namespace

int main(int argc, char** argv) {
  // The date and time are written in the user's own settings.
  std::setlocale(LC_TIME, "");
  popnote::GtkPlatform platform(argc, argv);
  try {
    return popnote::RunProgram(platform);
  } catch (const popnote::NoDisplayError& error) {
    std::fprintf(stderr, "popnote: %s, so the message cannot be shown\n", error.what());
    return kNoDisplayExitCode;
  }
}
