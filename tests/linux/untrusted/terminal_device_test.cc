#include "untrusted/terminal_device.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace popnote
