#include "box_elsewhere.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "service/service_client.h"
#include "sessions/session_delivery.h"

namespace popnote {
namespace {

constexpr int kFailedExitCode = 1;

// Why there is no display.
std::string DisplayProblem() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland == nullptr || *wayland == '\0') return "cannot open the X display";
  return "cannot open the Wayland display or an X display";
}

int WriteWhyAndText(const std::string& why, const char* text) {
  std::fprintf(stderr, "popnote: %s, so the message cannot be shown\n%s\n", why.c_str(), text);
  return kFailedExitCode;
}

}  // namespace

int WriteBoxToStandardError(const char* text) { return WriteWhyAndText(DisplayProblem(), text); }

int ShowBoxInLoginSessions(int argument_count, const char* const* arguments, const char* text) {
  // A program can be started with no arguments at all, not even its name.
  const int first = argument_count > 0 ? 1 : 0;
  const std::vector<std::string> after_name(arguments + first, arguments + argument_count);
  int exit_code = kFailedExitCode;
  std::string outcome;
  if (geteuid() == 0) {
    const DeliveryResult result = DeliverToSessions(after_name);
    exit_code = ExitCodeOf(result);
    outcome = DescriptionOf(result);
  } else {
    const ParsedAnswer answer = AskService(after_name);
    exit_code = answer.exit_code;
    outcome = answer.description;
  }
  if (exit_code == 0) return 0;
  return WriteWhyAndText(DisplayProblem() + ", and " + outcome, text);
}

}  // namespace popnote
