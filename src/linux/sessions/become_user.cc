#include "sessions/become_user.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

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
