// Taking on a login session's user, as a child process of root does before it shows
// that user anything.
#ifndef POPNOTE_BECOME_USER_H_
#define POPNOTE_BECOME_USER_H_

#include <sys/types.h>

#include <optional>
#include <string>

namespace popnote {

// A user as the account database has it.
struct Account {
  std::string name;
  uid_t uid;
  gid_t gid;
  std::string home;
};

// The account of `uid`; nothing when the database has none.
std::optional<Account> LookUpAccount(uid_t uid);

// The account that owns nothing, nobody, for work that needs no rights at all.
Account Nobody();

// Takes on the limits of the process `leader` (getrlimit(2)), as far as this process may:
// those of the user's login, which the login's PAM session set, rather than the caller's.
// Where the leader's cannot be read, the limits stay as they are.
void TakeLimitsOf(pid_t leader);

// Sets the process's supplementary groups to the account's, then its real, effective and
// saved group to the account's group, then its user ids to the account's, and checks that
// all of them took and that root's rights cannot be had back. False when any step fails:
// the process must then end without doing anything more.
bool BecomeUser(const Account& account);

}  // namespace popnote

#endif  // POPNOTE_BECOME_USER_H_
