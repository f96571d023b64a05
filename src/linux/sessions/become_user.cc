#include "sessions/become_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace popnote {
namespace {

bool AllIdsAre(uid_t uid, gid_t gid) {
  uid_t real_uid, effective_uid, saved_uid;
  gid_t real_gid, effective_gid, saved_gid;
  if (getresuid(&real_uid, &effective_uid, &saved_uid) != 0) return false;
  if (getresgid(&real_gid, &effective_gid, &saved_gid) != 0) return false;
  return real_uid == uid && effective_uid == uid && saved_uid == uid && real_gid == gid &&
         effective_gid == gid && saved_gid == gid;
}

// The account that `look_up`, getpwuid_r or getpwnam_r with its key, finds.
template <typename LookUp>
std::optional<Account> AccountFound(LookUp look_up) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (look_up(&entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  return Account{entry.pw_name, entry.pw_uid, entry.pw_gid, entry.pw_dir};
}

}  // namespace

std::optional<Account> LookUpAccount(uid_t uid) {
  return AccountFound([uid](passwd* entry, char* buffer, size_t size, passwd** found) {
    return getpwuid_r(uid, entry, buffer, size, found);
  });
}

Account Nobody() {
  // Where the database has no nobody, its usual ids, which nothing owns either.
  constexpr uid_t kNobody = 65534;
  const std::optional<Account> nobody =
      AccountFound([](passwd* entry, char* buffer, size_t size, passwd** found) {
        return getpwnam_r("nobody", entry, buffer, size, found);
      });
  if (!nobody || nobody->uid == 0) return Account{"nobody", kNobody, kNobody, "/nonexistent"};
  return *nobody;
}

void TakeLimitsOf(pid_t leader) {
  constexpr int kResources[] = {RLIMIT_AS,     RLIMIT_CORE,   RLIMIT_CPU,        RLIMIT_DATA,
                                RLIMIT_FSIZE,  RLIMIT_LOCKS,  RLIMIT_MEMLOCK,    RLIMIT_MSGQUEUE,
                                RLIMIT_NICE,   RLIMIT_NOFILE, RLIMIT_NPROC,      RLIMIT_RSS,
                                RLIMIT_RTPRIO, RLIMIT_RTTIME, RLIMIT_SIGPENDING, RLIMIT_STACK};
  for (const int resource : kResources) {
    rlimit theirs{};
    if (leader <= 0 ||
        prlimit(leader, static_cast<__rlimit_resource>(resource), nullptr, &theirs) != 0) {
      return;
    }
    if (setrlimit(resource, &theirs) == 0) continue;
    // Without the right to raise a hard limit, as high as this process's own goes.
    rlimit ours{};
    getrlimit(resource, &ours);
    theirs.rlim_max = std::min(theirs.rlim_max, ours.rlim_max);
    theirs.rlim_cur = std::min(theirs.rlim_cur, theirs.rlim_max);
    setrlimit(resource, &theirs);
  }
}

bool BecomeUser(const Account& account) {
  if (initgroups(account.name.c_str(), account.gid) != 0) return false;
  if (setresgid(account.gid, account.gid, account.gid) != 0) return false;
  if (setresuid(account.uid, account.uid, account.uid) != 0) return false;
  if (!AllIdsAre(account.uid, account.gid)) return false;
  // With every id the user's, root's rights are gone for good: taking root's id back
  // must fail.
  return account.uid == 0 || setuid(0) != 0;
}

}  // namespace popnote
