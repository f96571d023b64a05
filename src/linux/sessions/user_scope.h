// A box's process, taken out of the caller's systemd unit into a scope of its own in the
// slice of the session's user, as logind keeps the user's sessions there. systemd ends
// every process left in a unit's control group when the unit ends or is stopped: a box
// left in a one-shot unit's, a restarted UPS daemon's or the socket service's would be
// closed with it, long before its user has read it.
#ifndef POPNOTE_USER_SCOPE_H_
#define POPNOTE_USER_SCOPE_H_

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "posix/clock.h"

struct sd_bus;

namespace popnote {

// What was asked of the manager for one process, and how it went.
struct ScopeRequest;

class UserScopes {
 public:
  // The service manager of a system booted with systemd, asked as root on its private
  // socket (no message bus needed); null on a system with another init, where no unit
  // ends the boxes.
  static std::unique_ptr<UserScopes> OfThisSystem(Clock& clock);

  // Asks the manager on `bus`, a connection of its own, which it takes.
  UserScopes(sd_bus* bus, Clock& clock);
  ~UserScopes();
  UserScopes(const UserScopes&) = delete;
  UserScopes& operator=(const UserScopes&) = delete;

  // Asks for a new scope, popnote-PID.scope in user-UID.slice, to take process `pid`;
  // the answer is not waited for here, so that the requests of all boxes go out at once.
  void Ask(pid_t pid, uid_t uid, const std::string& description);

  // Waits until the manager has answered every request and each process lives in its
  // scope or has ended, or the time is over: 3 seconds for the answers, then 3 for the
  // moves, however many processes were asked for. The processes that live on outside
  // their scopes, with why.
  std::map<pid_t, std::string> Unmoved();

 private:
  void WaitForAnswers();
  void WaitForMoves();

  sd_bus* bus_;
  Clock& clock_;
  // Each request's address is its answer's, so none moves once asked.
  std::vector<std::unique_ptr<ScopeRequest>> requests_;
};

}  // namespace popnote

#endif  // POPNOTE_USER_SCOPE_H_
