#include "untrusted/session_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace popnote {
namespace {

TEST(SessionProcessesTest, TheLeaderIsTheFirstToHaveStarted) {
  const struct {
    std::vector<SessionProcess> processes;
    pid_t leader;
  } cases[] = {
      {{{100, 0, 50}, {101, 1000, 60}, {102, 1000, 70}}, 100},
      // Process ids wrap around: an older process may have a higher one.
      {{{30, 1000, 900}, {4000000, 0, 20}, {31, 1000, 901}}, 4000000},
      {{{200, 1000, 10}, {199, 0, 10}}, 199},
      {{{199, 0, 10}, {200, 1000, 10}}, 199},
      {{}, 0},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(SessionLeader(test_case.processes), test_case.leader);
  }
}

// Processes of the test's own, each with an environment of its choosing, ended when the
// test ends.
class EnvironmentsTest : public ::testing::Test {
 protected:
  ~EnvironmentsTest() override {
    for (const pid_t pid : started_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // A process that `owner` runs, listed as the test's user's.
  SessionProcess Start(std::vector<std::string> environment, uid_t owner = getuid()) {
    std::vector<char*> pointers;
    for (std::string& variable : environment) pointers.push_back(variable.data());
    pointers.push_back(nullptr);
    char sleep[] = "sleep";
    char forever[] = "infinity";
    char* arguments[] = {sleep, forever, nullptr};
    // Its writing end closes as the program starts, with the environment it is given.
    int started[2];
    EXPECT_EQ(pipe2(started, O_CLOEXEC), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      if (owner == getuid() || (setgroups(0, nullptr) == 0 && setresgid(owner, owner, owner) == 0 &&
                                setresuid(owner, owner, owner) == 0)) {
        execvpe("sleep", arguments, pointers.data());
      }
      _exit(127);
    }
    close(started[1]);
    char byte = 0;
    EXPECT_EQ(read(started[0], &byte, 1), 0);
    close(started[0]);
    EXPECT_GT(pid, 0);
    started_.push_back(pid);
    return {pid, getuid(), 0};
  }

  // A process that has ended, which its parent, the test, has not collected yet.
  SessionProcess Ended() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    started_.push_back(pid);
    siginfo_t ended{};
    EXPECT_EQ(waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT), 0);
    return {pid, getuid(), 0};
  }

  std::vector<pid_t> started_;
};

TEST_F(EnvironmentsTest, OnlyTheUsersOwnProcessesEachReadAsFarAsItsBound) {
  const std::string junk = "JUNK=" + std::string(120 << 10, 'x');
  // Beyond a mebibyte of junk, a setting is past what is read of its process.
  std::vector<std::string> long_environment(10, junk);
  long_environment.insert(long_environment.begin(), "LANG=early");
  long_environment.push_back("TZ=late");
  const SessionProcess plain = Start({"PATH=/bin", "LANG=de_DE.UTF-8", "LC_TIME=C", "TZ=UTC"});
  const SessionProcess long_one = Start(long_environment);
  SessionProcess another_users = plain;
  another_users.owner = getuid() + 1;
  // The process's id is asked again when it is read: one whose owner changed counts not.
  std::vector<Environment> settings =
      SettingsOfProcesses({another_users, plain, long_one}, getuid());
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings[0], (Environment{"LANG=de_DE.UTF-8", "LC_TIME=C", "TZ=UTC"}));
  EXPECT_EQ(settings[1], (Environment{"LANG=early"}));
  EXPECT_TRUE(SettingsOfProcesses({plain}, getuid() + 1).empty());
  // A session's processes together are read up to four mebibytes: the fifth long one is
  // not read at all.
  std::vector<SessionProcess> many;
  for (int count = 0; count < 5; ++count) many.push_back(Start(long_environment));
  EXPECT_EQ(SettingsOfProcesses(many, getuid()).size(), 4u);
  // After a short one, the fourth long one is read as far as the four mebibytes go, and
  // the fifth not at all.
  many.insert(many.begin(), plain);
  EXPECT_EQ(SettingsOfProcesses(many, getuid()).size(), 5u);
}

// How many descriptors this process holds open.
size_t OpenDescriptors() {
  size_t count = 0;
  DIR* folder = opendir("/proc/self/fd");
  while (folder != nullptr && readdir(folder) != nullptr) ++count;
  if (folder != nullptr) closedir(folder);
  return count;
}

// Root reads the processes of every session, hundreds of them: none of their files is left
// open.
TEST_F(EnvironmentsTest, ReadingLeavesNoDescriptorOpen) {
  const SessionProcess process = Start({"LANG=C"});
  const size_t open_before = OpenDescriptors();
  EXPECT_EQ(SettingsOfProcesses({process, process}, getuid()).size(), 2u);
  EXPECT_EQ(OpenDescriptors(), open_before);
}

// A process that has ended has no environment left to read: it adds no settings at all, not
// even an empty set of them, which would stand for a process without any.
TEST_F(EnvironmentsTest, AnEndedProcessGivesNoSettings) {
  const SessionProcess ended = Ended();
  const SessionProcess running = Start({"LANG=C"});
  EXPECT_EQ(SettingsOfProcesses({ended, running}, getuid()), std::vector<Environment>{{"LANG=C"}});
}

// A listed process's id may be another's by the time it is read: one that is not the
// user's is not read.
TEST_F(EnvironmentsTest, AProcessThatIsAnotherUsersIsNotRead) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can start a process of another user";
  constexpr uid_t kNobody = 65534;
  const SessionProcess nobodys = Start({"LANG=C"}, kNobody);
  struct stat folder;
  ASSERT_EQ(stat(("/proc/" + std::to_string(nobodys.pid)).c_str(), &folder), 0);
  ASSERT_EQ(folder.st_uid, kNobody);
  EXPECT_TRUE(SettingsOfProcesses({nobodys}, getuid()).empty());
}

}  // namespace
}  // namespace popnote
