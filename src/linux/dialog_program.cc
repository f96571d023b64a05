#include "dialog_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "posix/program_files.h"

namespace popnote {
namespace {

// Set by the dialog program when it hands the box back for want of a display.
constexpr char kNoDisplayVariable[] = "POPNOTE_NO_DISPLAY";

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// Says why the program could not be started: errno's error. Nothing here allocates, so
// that the dialog's failure report can still be shown when memory has run out.
void SayWhyNotStarted(const char* what, const char* path) {
  std::fprintf(stderr, "popnote: cannot start %s %s: %s\n", what, path, std::strerror(errno));
}

void SayNotFound(const char* what) { std::fprintf(stderr, "popnote: cannot find %s\n", what); }

}  // namespace

bool BoxForDialog() {
  if (Named(kNoDisplayVariable)) {
    unsetenv(kNoDisplayVariable);
    return false;
  }
  return Named("DISPLAY") || Named("WAYLAND_DISPLAY");
}

void StartDialogProgram(char** arguments) {
  char path[PATH_MAX];
  if (!DialogProgram(path, sizeof path)) return SayNotFound("the dialog program");
  // Started from an open file, the program's name in its argument space is /dev/fd/N
  // rather than its longer path, so that the dialog starts with any argument list that
  // popnote itself started with.
  const int program = open(path, O_PATH | O_CLOEXEC);
  if (program >= 0) fexecve(program, arguments, environ);
  SayWhyNotStarted("the dialog program", path);
  if (program >= 0) close(program);
}

void HandBackToPopnote(char** arguments) {
  char path[PATH_MAX];
  if (!MainProgram(path, sizeof path)) return SayNotFound("popnote");
  if (setenv(kNoDisplayVariable, "1", 1) != 0) return;
  execv(path, arguments);
  SayWhyNotStarted("popnote", path);
}

}  // namespace popnote
