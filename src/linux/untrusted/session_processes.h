// The processes of the login sessions, and what root reads of them: the settings of their
// environments and the sockets they hold. A session's user starts, and so fills, as many
// processes as they please, and other users may have processes in the session too (after
// su or sudo there). So only processes owned by the session's user, or by root, count for
// a session, at most kMostSessionProcesses of them, who owns each is the kernel's word (the
// owner of /proc/PID, asked again for each read), and each read has a bound.
#ifndef POPNOTE_SESSION_PROCESSES_H_
#define POPNOTE_SESSION_PROCESSES_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "untrusted/user_settings.h"

namespace popnote {

inline constexpr size_t kMostSessionProcesses = 256;
// The environment of one process, and of a session's processes together, read at most.
inline constexpr size_t kLongestEnvironment = 1 << 20;
inline constexpr size_t kMostEnvironmentBytesPerSession = 4 << 20;
// The descriptors looked at in one process, and in a session's processes together.
inline constexpr size_t kMostDescriptorsPerProcess = 256;
inline constexpr size_t kMostDescriptorsPerSession = 4096;

struct SessionProcess {
  pid_t pid;
  uid_t owner;
  uint64_t started;  // in clock ticks after the machine's start
};

// The processes of each session of `users` (the user of each session, by the session's
// id), by session id, in the order of their ids: those that logind's control groups place
// in the session (its leader, which logged in and started the others, normally first),
// owned by the session's user or by root.
using SessionProcesses = std::map<std::string, std::vector<SessionProcess>>;
SessionProcesses ReadSessionProcesses(const std::map<std::string, uid_t>& users);

// The session's leader, which logged in and started all the others: the first of
// `processes` to have started; 0 for none.
pid_t SessionLeader(const std::vector<SessionProcess>& processes);

// The settings of the environments of those of `processes` that `uid` owns, as they were
// started, in order. Reading them needs their user's rights, or root's. Each read may
// wait for as long as the process likes, so they are read by the process that shows the
// box, once it is that user.
std::vector<Environment> SettingsOfProcesses(const std::vector<SessionProcess>& processes,
                                             uid_t uid);

// The inodes of the sockets that `processes` hold open. Reading them needs root.
std::set<uint64_t> SocketsHeldBy(const std::vector<SessionProcess>& processes);

}  // namespace popnote

#endif  // POPNOTE_SESSION_PROCESSES_H_
