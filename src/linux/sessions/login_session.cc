#include "sessions/login_session.h"

namespace popnote {
namespace {

bool IsGraphical(const std::string& type) { return type == "x11" || type == "wayland"; }

}  // namespace

Delivery DeliveryTo(const LoginSession& session, const SessionDisplays& served) {
  if (session.session_class != "user") return {};
  if (session.state != "active" && session.state != "online") return {};
  if (IsGraphical(session.type)) return {true, false};
  return {IsConsoleSession(session) && !served.Empty(), !session.tty.empty()};
}

bool IsConsoleSession(const LoginSession& session) {
  return (session.type == "tty" || session.type == "unspecified") && !session.seat.empty() &&
         !session.remote;
}

int ExitCodeOf(const DeliveryResult& result) { return result.reached > 0 ? 0 : 1; }

std::string DescriptionOf(const DeliveryResult& result) {
  if (result.sessions == 0) return "nobody is logged in on a display or a terminal";
  if (result.reached == 0) return "no login session could be reached";
  return "reached " + std::to_string(result.reached) + " of " + std::to_string(result.sessions) +
         " login sessions";
}

}  // namespace popnote
