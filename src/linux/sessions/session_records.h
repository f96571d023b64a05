// The login sessions of the machine, read through sd-login from logind's records, and the
// environments of their processes.
#ifndef POPNOTE_SESSION_RECORDS_H_
#define POPNOTE_SESSION_RECORDS_H_

#include <map>
#include <string>
#include <vector>

#include "sessions/login_session.h"
#include "sessions/user_environment.h"

namespace popnote {

// Every login session logind knows of; none when it knows of none or cannot be asked.
std::vector<LoginSession> ReadLoginSessions();

// The processes of each session, by session id, in the order of their ids: those that
// logind's control groups place in the session, its leader (the process that logged in,
// which started all the others) among them and, being the first, normally first.
using SessionProcesses = std::map<std::string, std::vector<pid_t>>;
SessionProcesses ReadSessionProcesses();

// The settings (user_environment.h) of the session's processes as they were started, in
// the order of their ids. Reading them needs root.
std::vector<Environment> ProcessSettings(const LoginSession& session,
                                         const SessionProcesses& processes);

}  // namespace popnote

#endif  // POPNOTE_SESSION_RECORDS_H_
