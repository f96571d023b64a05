// The login sessions of the machine, read through sd-login from logind's records.
#ifndef POPNOTE_SESSION_RECORDS_H_
#define POPNOTE_SESSION_RECORDS_H_

#include <vector>

#include "sessions/login_session.h"

namespace popnote {

// Every login session logind knows of; none when it knows of none or cannot be asked.
std::vector<LoginSession> ReadLoginSessions();

}  // namespace popnote

#endif  // POPNOTE_SESSION_RECORDS_H_
