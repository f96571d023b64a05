// A box's process, taken out of the caller's systemd unit into a scope of its own in the
// slice of the session's user, as logind keeps the user's sessions there. systemd ends
// every process left in a unit's control group when the unit ends or is stopped: a box
// left in a one-shot unit's, a restarted UPS daemon's or the socket service's would be
// closed with it, long before its user has read it.
#ifndef POPNOTE_USER_SCOPE_H_
#define POPNOTE_USER_SCOPE_H_

#include <sys/types.h>

#include <memory>
#include <string>

struct sd_bus;

namespace popnote {

class UserScopes {
 public:
  // The service manager of a system booted with systemd, asked as root on its private
  // socket (no message bus needed); null on a system with another init, where no unit
  // ends the boxes.
  static std::unique_ptr<UserScopes> OfThisSystem();

  explicit UserScopes(sd_bus* bus) : bus_(bus) {}
  ~UserScopes();
  UserScopes(const UserScopes&) = delete;
  UserScopes& operator=(const UserScopes&) = delete;

  // Moves process `pid` into a new scope, popnote-PID.scope, in user-UID.slice, and waits
  // until the process lives there. False, with the reason in `why_not`, when it does not.
  bool Adopt(pid_t pid, uid_t uid, const std::string& description, std::string& why_not);

 private:
  sd_bus* bus_;
};

}  // namespace popnote

#endif  // POPNOTE_USER_SCOPE_H_
