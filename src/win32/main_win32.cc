// Popnote's entry point on Windows, where the process starts: the run-time first (static
// constructors), then the program, then the run-time's end (exit functions), and the
// program's exit code to the process.
#include "platform_win32.h"
#include "popup.h"
#include "startup.h"

namespace {

int RunOnWindows() {
  popnote::Win32Platform platform;
  return popnote::RunProgram(platform);
}

}  // namespace

// The name is the linker's default entry point for a GUI program.
extern "C" [[noreturn]] void WinMainCRTStartup() {
  popnote::RunStaticConstructors();
  popnote::ExitAfterExitFunctions(static_cast<unsigned>(RunOnWindows()));
}
