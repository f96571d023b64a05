#include "user_environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace popnote {
namespace {

using std::string_literals::operator""s;

TEST(UserEnvironmentTest, SettingsAreTheDisplayTheAuthorityTheLocaleAndTheTimeZone) {
  const std::string block =
      "PATH=/usr/bin\0DISPLAY=:1\0LD_PRELOAD=/tmp/x.so\0XAUTHORITY=/home/a/.Xauthority\0"
      "GTK_MODULES=evil\0LANG=de_DE.UTF-8\0LANGUAGE=de:en\0LC_TIME=ja_JP.UTF-8\0LC_ALL=\0"
      "TZ=Europe/Berlin\0WAYLAND_DISPLAY=wayland-0\0DISPLAYX=no\0LCX=no\0no equals sign\0DISPLAY\0"
      "HOME=/root\0"s;
  const Environment expected = {"DISPLAY=:1",          "XAUTHORITY=/home/a/.Xauthority",
                                "LANG=de_DE.UTF-8",    "LANGUAGE=de:en",
                                "LC_TIME=ja_JP.UTF-8", "LC_ALL=",
                                "TZ=Europe/Berlin"};
  EXPECT_EQ(SettingsInBlock(block), expected);
  // The same without the last variable's zero, as a block cut short ends.
  EXPECT_EQ(SettingsInBlock("LANG=C\0DISPLAY=:2"s), (Environment{"LANG=C", "DISPLAY=:2"}));
  EXPECT_EQ(SettingsInBlock(""), Environment{});
  EXPECT_EQ(SettingsInList({"SHELL=/bin/sh", "DISPLAY=:0", "LC_CTYPE=C.UTF-8", "=x"}),
            (Environment{"DISPLAY=:0", "LC_CTYPE=C.UTF-8"}));
}

TEST(UserEnvironmentTest, ValueOfTheFirstVariableOfTheName) {
  const Environment environment = {"DISPLAY=:1", "LANG=", "DISPLAY=:2", "LC_ALL=a=b"};
  EXPECT_EQ(ValueOf(environment, "DISPLAY"), ":1");
  EXPECT_EQ(ValueOf(environment, "LANG"), "");
  EXPECT_EQ(ValueOf(environment, "LC_ALL"), "a=b");
  EXPECT_EQ(ValueOf(environment, "LC"), std::nullopt);
  EXPECT_EQ(ValueOf(environment, "XAUTHORITY"), std::nullopt);
}

TEST(UserEnvironmentTest, ChoosesTheEnvironmentThatKnowsTheDisplay) {
  const Environment manager = {"LANG=de_DE.UTF-8"};
  const Environment manager_with_display = {"DISPLAY=:5", "LANG=de_DE.UTF-8"};
  const Environment empty_display = {"DISPLAY=", "LANG=fr_FR.UTF-8"};
  const Environment leader = {"LANG=C.UTF-8"};
  const Environment process = {"DISPLAY=:7", "LANG=ja_JP.UTF-8"};
  const Environment other_process = {"DISPLAY=:8"};
  const struct {
    const char* name;
    std::vector<Environment> candidates;
    std::string display;  // logind's
    bool for_dialog;
    int chosen;  // index into candidates, -1 for none
  } cases[] = {
      {"wayland: the manager knows it", {manager_with_display, process}, "", true, 0},
      {"wayland: only a process knows it", {manager, leader, process, other_process}, "", true, 2},
      {"wayland: an empty DISPLAY is none", {empty_display, process}, "", true, 1},
      {"wayland: nobody knows it", {manager, leader, empty_display}, "", true, -1},
      {"wayland: no candidates", {}, "", true, -1},
      {"x11: the one with logind's display", {manager_with_display, other_process}, ":8", true, 1},
      {"x11: nobody names it, so the first", {manager, process}, ":3", true, 0},
      {"x11: no candidates", {}, ":3", true, -1},
      {"terminal: the first", {leader, process}, "", false, 0},
      {"terminal: the manager's first", {manager, process}, "", false, 0},
      {"terminal: no candidates", {}, "", false, -1},
  };
  for (const auto& test_case : cases) {
    const Environment* chosen =
        ChooseEnvironment(test_case.candidates, test_case.display, test_case.for_dialog);
    const Environment* expected =
        test_case.chosen < 0 ? nullptr : &test_case.candidates[test_case.chosen];
    EXPECT_EQ(chosen, expected) << test_case.name;
  }
}

TEST(UserEnvironmentTest, BoxEnvironmentHoldsNothingOfTheCallers) {
  // Whatever the settings hold beyond the user's locale, time zone and X authority stays out.
  const Environment settings = {"DISPLAY=:9",       "XAUTHORITY=/run/user/1000/xauth",
                                "LANG=de_DE.UTF-8", "LC_TIME=ja_JP.UTF-8",
                                "TZ=Asia/Tokyo",    "LD_PRELOAD=/tmp/x.so",
                                "GTK_MODULES=evil", "HOME=/elsewhere"};
  const AccountNames alice = {"alice", "/home/alice"};
  EXPECT_EQ(BoxEnvironment(alice, "/run/user/1000", ":1", &settings, true),
            (Environment{"HOME=/home/alice", "USER=alice", "LOGNAME=alice",
                         "PATH=/usr/local/bin:/usr/bin:/bin", "XDG_RUNTIME_DIR=/run/user/1000",
                         "DISPLAY=:1", "XAUTHORITY=/run/user/1000/xauth", "LANG=de_DE.UTF-8",
                         "LC_TIME=ja_JP.UTF-8", "TZ=Asia/Tokyo", "POPNOTE_SESSION_BOX=dialog"}));
  EXPECT_EQ(BoxEnvironment(alice, "", "", &settings, false),
            (Environment{"HOME=/home/alice", "USER=alice", "LOGNAME=alice",
                         "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=de_DE.UTF-8",
                         "LC_TIME=ja_JP.UTF-8", "TZ=Asia/Tokyo", "POPNOTE_SESSION_BOX=terminal"}));
  EXPECT_EQ(BoxEnvironment(alice, "/run/user/1000", ":0", nullptr, true),
            (Environment{"HOME=/home/alice", "USER=alice", "LOGNAME=alice",
                         "PATH=/usr/local/bin:/usr/bin:/bin", "XDG_RUNTIME_DIR=/run/user/1000",
                         "DISPLAY=:0", "POPNOTE_SESSION_BOX=dialog"}));
}

}  // namespace
}  // namespace popnote
