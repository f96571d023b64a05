#include "box_elsewhere.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "service/service_client.h"
#include "sessions/session_delivery.h"
#include "unshown_box.h"

namespace popnote {

int ShowBoxInLoginSessions(int argument_count, const char* const* arguments, const char* text) {
  // A program can be started with no arguments at all, not even its name.
  const int first = argument_count > 0 ? 1 : 0;
  const std::vector<std::string> after_name(arguments + first, arguments + argument_count);
  int exit_code = 1;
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
