#include "sessions/become_user.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace popnote {
namespace {

// What a process that has become `account` finds itself to be; run in a child, since
// there is no way back.
int ExitCodeOfChildThatBecomes(const Account& account) {
  const pid_t child = fork();
  if (child == 0) {
    // Root's own supplementary groups must not come along.
    const gid_t root_group = 0;
    setgroups(1, &root_group);
    if (!BecomeUser(account)) _exit(10);
    uid_t real, effective, saved;
    getresuid(&real, &effective, &saved);
    if (real != account.uid || effective != account.uid || saved != account.uid) _exit(11);
    gid_t real_group, effective_group, saved_group;
    getresgid(&real_group, &effective_group, &saved_group);
    if (real_group != account.gid || effective_group != account.gid || saved_group != account.gid) {
      _exit(12);
    }
    std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)));
    getgroups(static_cast<int>(groups.size()), groups.data());
    for (const gid_t group : groups) {
      if (group == 0) _exit(13);  // root's group stays behind
    }
    if (setuid(0) == 0 || seteuid(0) == 0 || setgid(0) == 0) _exit(14);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BecomeUserTest, RootBecomesTheUserForGood) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can become another user";
  const std::optional<Account> nobody = LookUpAccount(65534);
  ASSERT_TRUE(nobody);
  EXPECT_EQ(nobody->name, "nobody");
  EXPECT_EQ(ExitCodeOfChildThatBecomes(*nobody), 0);
}

TEST(BecomeUserTest, AnAccountThatCannotBeTakenOnFails) {
  if (geteuid() == 0) GTEST_SKIP() << "root can take on any account";
  const Account other = {"nobody", 65534, 65534, "/nonexistent"};
  EXPECT_EQ(ExitCodeOfChildThatBecomes(other), 10);
}

TEST(BecomeUserTest, LooksUpAccounts) {
  const std::optional<Account> root = LookUpAccount(0);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, "root");
  EXPECT_EQ(root->gid, 0u);
  EXPECT_EQ(root->home, "/root");
  EXPECT_FALSE(LookUpAccount(4000000000u));
}

}  // namespace
}  // namespace popnote
