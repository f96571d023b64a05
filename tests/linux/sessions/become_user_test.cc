#include "sessions/become_user.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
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

// A limit other than `value` that a process may set for itself: a lower one, or, where it
// is nothing, a higher one, which only root may set, and only with the right to.
rlim_t OtherLimit(rlim_t value) {
  if (value == RLIM_INFINITY) return rlim_t{1} << 30;
  return value > 0 ? value - 1 : 1;
}

// Takes away root's right to raise a hard limit, as a service's sandbox may.
bool GiveUpTheRightToRaiseLimits() {
  if (geteuid() != 0) return true;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, sets) != 0) return false;
  sets[CAP_TO_INDEX(CAP_SYS_RESOURCE)].effective &= ~CAP_TO_MASK(CAP_SYS_RESOURCE);
  sets[CAP_TO_INDEX(CAP_SYS_RESOURCE)].permitted &= ~CAP_TO_MASK(CAP_SYS_RESOURCE);
  return syscall(SYS_capset, &header, sets) == 0;
}

// The process of a session's login, which its PAM session gave limits of its own, each
// other than the test's where it may be, as its box's process finds them.
class LoginLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int resource = 0; resource < RLIMIT_NLIMITS; ++resource) {
      rlimit ours{};
      ASSERT_EQ(getrlimit(resource, &ours), 0);
      ours_.push_back(ours);
    }
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    login_ = fork();
    if (login_ == 0) {
      for (int resource = 0; resource < RLIMIT_NLIMITS; ++resource) {
        const rlimit& ours = ours_[static_cast<size_t>(resource)];
        const rlim_t most = OtherLimit(ours.rlim_max);
        const rlimit other = {std::min(OtherLimit(ours.rlim_cur), most), most};
        setrlimit(resource, &other);
      }
      if (write(ready[1], "1", 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    const bool started = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    ASSERT_TRUE(started);
    for (int resource = 0; resource < RLIMIT_NLIMITS; ++resource) {
      rlimit logins{};
      ASSERT_EQ(prlimit(login_, static_cast<__rlimit_resource>(resource), nullptr, &logins), 0);
      logins_.push_back(logins);
    }
  }

  void TearDown() override { EndLogin(); }

  void EndLogin() {
    if (login_ <= 0) return;
    kill(login_, SIGKILL);
    waitpid(login_, nullptr, 0);
  }

  // The limits of a child that, after `before`, takes on those of `leader`.
  static std::vector<rlimit> LimitsTakenBy(pid_t leader, const std::function<bool()>& before) {
    int taken[2];
    if (pipe(taken) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
      if (!before()) _exit(1);
      TakeLimitsOf(leader);
      for (int resource = 0; resource < RLIMIT_NLIMITS; ++resource) {
        rlimit limit{};
        getrlimit(resource, &limit);
        if (write(taken[1], &limit, sizeof limit) != sizeof limit) _exit(1);
      }
      _exit(0);
    }
    close(taken[1]);
    std::vector<rlimit> limits;
    rlimit limit{};
    while (read(taken[0], &limit, sizeof limit) == sizeof limit) limits.push_back(limit);
    close(taken[0]);
    waitpid(child, nullptr, 0);
    return limits;
  }

  static void ExpectSame(const std::vector<rlimit>& limits, const std::vector<rlimit>& expected) {
    ASSERT_EQ(limits.size(), expected.size());
    for (size_t resource = 0; resource < limits.size(); ++resource) {
      EXPECT_EQ(limits[resource].rlim_cur, expected[resource].rlim_cur) << "resource " << resource;
      EXPECT_EQ(limits[resource].rlim_max, expected[resource].rlim_max) << "resource " << resource;
    }
  }

  pid_t login_ = 0;
  std::vector<rlimit> ours_;
  std::vector<rlimit> logins_;
};

TEST_F(LoginLimitsTest, TheBoxTakesEveryLimitOfItsSessionsLogin) {
  ExpectSame(LimitsTakenBy(login_, [] { return true; }), logins_);
}

// Without the right to raise a hard limit above its own, a process takes the login's limit
// as far as its own goes.
TEST_F(LoginLimitsTest, AsHighAsItsOwnHardLimitGoes) {
  const rlim_t own_most = logins_[RLIMIT_NOFILE].rlim_cur / 2;
  const std::vector<rlimit> limits = LimitsTakenBy(login_, [own_most] {
    const rlimit own = {own_most / 2, own_most};
    return setrlimit(RLIMIT_NOFILE, &own) == 0 && GiveUpTheRightToRaiseLimits();
  });
  ASSERT_EQ(limits.size(), static_cast<size_t>(RLIMIT_NLIMITS));
  EXPECT_EQ(limits[RLIMIT_NOFILE].rlim_cur, own_most);
  EXPECT_EQ(limits[RLIMIT_NOFILE].rlim_max, own_most);
}

TEST_F(LoginLimitsTest, WithoutALoginTheLimitsStayAsTheyAre) {
  const pid_t gone = login_;
  EndLogin();
  login_ = 0;
  ExpectSame(LimitsTakenBy(gone, [] { return true; }), ours_);
}

}  // namespace
}  // namespace popnote
