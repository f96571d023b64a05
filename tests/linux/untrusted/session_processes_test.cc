#include "untrusted/session_processes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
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
      {{}, 0},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(SessionLeader(test_case.processes), test_case.leader);
  }
}

bool EnvironmentIsEmpty(pid_t pid) {
  const int file = open(("/proc/" + std::to_string(pid) + "/environ").c_str(), O_RDONLY);
  char byte = 0;
  const bool empty = file < 0 || read(file, &byte, 1) != 1;
  if (file >= 0) close(file);
  return empty;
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

  SessionProcess Start(std::vector<std::string> environment) {
    std::vector<char*> pointers;
    for (std::string& variable : environment) pointers.push_back(variable.data());
    pointers.push_back(nullptr);
    char sleep[] = "sleep";
    char forever[] = "infinity";
    char* arguments[] = {sleep, forever, nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, arguments, pointers.data()), 0);
    started_.push_back(pid);
    // The kernel shows the new program's environment once it has set it up, a moment
    // after posix_spawn returns.
    for (int tries = 0; tries < 1000 && EnvironmentIsEmpty(pid); ++tries) usleep(1000);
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
}

}  // namespace
}  // namespace popnote
