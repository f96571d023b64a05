#include "untrusted/terminal_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace popnote {
namespace {

TEST(TerminalDeviceTest, OnlyForAPlainNameUnderDev) {
  const struct {
    std::string tty;
    std::string device;
  } cases[] = {
      {"pts/3", "/dev/pts/3"},
      {"ttyazAZ09", "/dev/ttyazAZ09"},
      {"tty2", "/dev/tty2"},
      {"ttyS0", "/dev/ttyS0"},
      {"ttyUSB_0-1", "/dev/ttyUSB_0-1"},
      {"", ""},
      {"/dev/pts/3", ""},
      {"../etc/passwd", ""},
      {"pts/../../etc", ""},
      {"pts/3 x", ""},
      {"pts/3\n", ""},
      {":0", ""},
      {"tty\xc3\xa4", ""},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(TerminalDevice(test_case.tty), test_case.device) << test_case.tty;
  }
}

TEST(TerminalDeviceTest, NothingOpensWhereThereIsNoTerminal) {
  // /dev/null opens, but is no terminal.
  for (const char* tty : {"null", "", "../dev/null", "pts/2147483647"}) {
    EXPECT_EQ(OpenTerminal(tty), -1) << tty;
  }
}

// A pseudo-terminal of the test's own: its name as logind gives it, and its master's end.
class PseudoTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    name_ = std::string(ptsname(master_)).substr(std::strlen("/dev/"));
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
  }

  int master_ = -1;
  std::string name_;
};

TEST_F(PseudoTerminalTest, OpensTheTerminalToWriteTo) {
  const int terminal = OpenTerminal(name_);
  ASSERT_GE(terminal, 0) << name_;
  // Opened without waiting: a serial line's open would wait for its carrier.
  EXPECT_NE(fcntl(terminal, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(write(terminal, "x", 1), 1);
  close(terminal);
  pollfd written = {master_, POLLIN, 0};
  ASSERT_EQ(poll(&written, 1, 5000), 1);
  char byte = 0;
  EXPECT_EQ(read(master_, &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
}

}  // namespace
}  // namespace popnote
