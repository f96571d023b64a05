#include "sessions/session_records.h"

#include <systemd/sd-login.h>

#include <cstdlib>

namespace popnote {
namespace {

// A text that sd-login gives and allocates; empty when it has none.
std::string TextOf(int (*get)(const char*, char**), const char* of) {
  char* text = nullptr;
  const int result = get(of, &text);
  std::string taken = result >= 0 && text != nullptr ? text : "";
  std::free(text);
  return taken;
}

LoginSession ReadSession(const char* id, uid_t uid) {
  LoginSession session;
  session.id = id;
  session.uid = uid;
  session.type = TextOf(sd_session_get_type, id);
  session.session_class = TextOf(sd_session_get_class, id);
  session.state = TextOf(sd_session_get_state, id);
  session.display = TextOf(sd_session_get_display, id);
  session.tty = TextOf(sd_session_get_tty, id);
  session.seat = TextOf(sd_session_get_seat, id);
  session.remote = sd_session_is_remote(id) > 0;
  return session;
}

}  // namespace

std::vector<LoginSession> ReadLoginSessions() {
  std::vector<LoginSession> sessions;
  char** ids = nullptr;
  const int count = sd_get_sessions(&ids);
  for (int index = 0; index < count; ++index) {
    uid_t uid = 0;
    if (sd_session_get_uid(ids[index], &uid) >= 0) sessions.push_back(ReadSession(ids[index], uid));
  }
  for (int index = 0; index < count; ++index) std::free(ids[index]);
  std::free(ids);
  return sessions;
}

}  // namespace popnote
