#include "sessions/user_environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace popnote {
namespace {

using std::string_literals::operator""s;

TEST(UserEnvironmentTest, ValueOfTheFirstVariableOfTheName) {
  const Environment environment = {"DISPLAY=:1", "LANG=", "DISPLAY=:2", "LC_ALL=a=b"};
  EXPECT_EQ(ValueOf(environment, "DISPLAY"), ":1");
  EXPECT_EQ(ValueOf(environment, "LANG"), "");
  EXPECT_EQ(ValueOf(environment, "LC_ALL"), "a=b");
  EXPECT_EQ(ValueOf(environment, "LC"), std::nullopt);
  EXPECT_EQ(ValueOf(environment, "XAUTHORITY"), std::nullopt);
}

LoginSession SessionOf(std::string type, std::string display = "", std::string seat = "") {
  LoginSession session;
  session.type = std::move(type);
  session.display = std::move(display);
  session.tty = "tty1";
  session.seat = std::move(seat);
  return session;
}

TEST(UserEnvironmentTest, ChoosesTheDisplaysAndTheEnvironmentThatKnowsThem) {
  const Environment manager = {"LANG=de_DE.UTF-8"};
  const Environment manager_with_display = {"DISPLAY=:5", "LANG=de_DE.UTF-8"};
  const Environment manager_with_both = {"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:5"};
  const Environment empty_display = {"DISPLAY=", "WAYLAND_DISPLAY=", "LANG=fr_FR.UTF-8"};
  const Environment leader = {"LANG=C.UTF-8"};
  const Environment process = {"DISPLAY=:7", "LANG=ja_JP.UTF-8"};
  const Environment other_process = {"DISPLAY=:8"};
  const Environment compositor_client = {"WAYLAND_DISPLAY=wayland-1", "LANG=ja_JP.UTF-8"};
  const Environment both_client = {"WAYLAND_DISPLAY=wayland-1", "DISPLAY=:1"};
  const LoginSession x11 = SessionOf("x11", ":8");
  const LoginSession x11_unknown = SessionOf("x11", ":3");
  const LoginSession wayland = SessionOf("wayland");
  const LoginSession console = SessionOf("tty", "", "seat0");
  const SessionDisplays none;
  const SessionDisplays served_x = {":1", ""};
  const SessionDisplays served_wayland = {"", "wayland-1"};
  const SessionDisplays served_both = {":1", "wayland-1"};
  const struct {
    const char* name;
    std::vector<Environment> candidates;
    LoginSession session;
    SessionDisplays served;  // by the session's processes
    bool for_dialog;
    int chosen;  // index into candidates, -1 for none
    SessionDisplays displays;
  } cases[] = {
      // clang-format off
      {"wayland: the manager knows XWayland",
       {manager_with_display, process}, wayland, none, true, 0, {":5", ""}},
      {"wayland: the manager knows both",
       {manager_with_both, both_client}, wayland, served_both, true, 0, {":5", "wayland-0"}},
      {"wayland: only a process knows it",
       {manager, leader, process, other_process}, wayland, none, true, 2, {":7", ""}},
      {"wayland: a client knows the compositor",
       {manager, compositor_client}, wayland, none, true, 1, {"", "wayland-1"}},
      {"wayland: each display from the first that names it, settings with X's",
       {manager, compositor_client, process}, wayland, none, true, 2, {":7", "wayland-1"}},
      {"wayland: an empty DISPLAY is none",
       {empty_display, process}, wayland, none, true, 1, {":7", ""}},
      {"wayland: the compositor serves what nobody names",
       {manager, leader}, wayland, served_both, true, 0, served_both},
      {"wayland: XWayland named, the compositor served",
       {manager, process}, wayland, served_wayland, true, 1, {":7", "wayland-1"}},
      {"wayland: nobody knows it",
       {manager, leader, empty_display}, wayland, none, true, -1, none},
      {"wayland: no candidates", {}, wayland, none, true, -1, none},
      {"wayland: served, no candidates", {}, wayland, served_wayland, true, -1, served_wayland},
      {"x11: the one with logind's display",
       {manager_with_display, other_process}, x11, served_both, true, 1, {":8", ""}},
      {"x11: nobody names it, so the first",
       {manager, process}, x11_unknown, none, true, 0, {":3", ""}},
      {"x11: no candidates", {}, x11_unknown, none, true, -1, {":3", ""}},
      {"x11: logind knows none",
       {leader, process, manager_with_both}, SessionOf("x11"), none, true, 1, {":7", ""}},
      {"console: what its processes serve",
       {manager_with_both, leader, both_client}, console, served_both, true, 2, served_both},
      {"console: startx, the client names it",
       {leader, process, both_client}, console, served_x, true, 2, served_x},
      {"console: a compositor nobody names",
       {manager, leader}, console, served_wayland, true, 0, served_wayland},
      {"console: nothing served, nothing named",
       {manager_with_both, process}, console, none, true, -1, none},
      {"terminal: the first", {leader, process}, console, served_both, false, 0, none},
      {"terminal: the manager's first", {manager, process}, wayland, none, false, 0, none},
      {"terminal: no candidates", {}, x11, none, false, -1, none},
      // clang-format on
  };
  for (const auto& test_case : cases) {
    const BoxSettings chosen = ChooseSettings(test_case.candidates, test_case.session,
                                              test_case.served, test_case.for_dialog);
    const Environment* expected =
        test_case.chosen < 0 ? nullptr : &test_case.candidates[test_case.chosen];
    EXPECT_EQ(chosen.settings, expected) << test_case.name;
    EXPECT_EQ(chosen.displays.x, test_case.displays.x) << test_case.name;
    EXPECT_EQ(chosen.displays.wayland, test_case.displays.wayland) << test_case.name;
  }
}

TEST(UserEnvironmentTest, BoxEnvironmentHoldsNothingOfTheCallers) {
  // Whatever the settings hold beyond the user's locale, time zone and X authority stays out,
  // their displays too: a dialog's displays are chosen apart from them.
  const Environment settings = {"DISPLAY=:9",
                                "XAUTHORITY=/run/user/1000/xauth",
                                "WAYLAND_DISPLAY=wayland-9",
                                "LANG=de_DE.UTF-8",
                                "LC_TIME=ja_JP.UTF-8",
                                "TZ=Asia/Tokyo",
                                "LD_PRELOAD=/tmp/x.so",
                                "GTK_MODULES=evil",
                                "HOME=/elsewhere"};
  const AccountNames alice = {"alice", "/home/alice"};
  EXPECT_EQ(BoxEnvironment(alice, "/run/user/1000", {":1", ""}, &settings, true),
            (Environment{"HOME=/home/alice", "USER=alice", "LOGNAME=alice",
                         "PATH=/usr/local/bin:/usr/bin:/bin", "XDG_RUNTIME_DIR=/run/user/1000",
                         "DISPLAY=:1", "XAUTHORITY=/run/user/1000/xauth", "LANG=de_DE.UTF-8",
                         "LC_TIME=ja_JP.UTF-8", "TZ=Asia/Tokyo", "POPNOTE_SESSION_BOX=dialog"}));
  EXPECT_EQ(BoxEnvironment(alice, "", {":1", "wayland-1"}, &settings, false),
            (Environment{"HOME=/home/alice", "USER=alice", "LOGNAME=alice",
                         "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=de_DE.UTF-8",
                         "LC_TIME=ja_JP.UTF-8", "TZ=Asia/Tokyo"}));
  EXPECT_EQ(BoxEnvironment(alice, "/run/user/1000", {":0", ""}, nullptr, true),
            (Environment{"HOME=/home/alice", "USER=alice", "LOGNAME=alice",
                         "PATH=/usr/local/bin:/usr/bin:/bin", "XDG_RUNTIME_DIR=/run/user/1000",
                         "DISPLAY=:0", "POPNOTE_SESSION_BOX=dialog"}));
  // On Wayland: the compositor's socket, beside XWayland's display or alone.
  EXPECT_EQ(BoxEnvironment(alice, "/run/user/1000", {":2", "wayland-1"}, &settings, true),
            (Environment{"HOME=/home/alice", "USER=alice", "LOGNAME=alice",
                         "PATH=/usr/local/bin:/usr/bin:/bin", "XDG_RUNTIME_DIR=/run/user/1000",
                         "DISPLAY=:2", "WAYLAND_DISPLAY=wayland-1",
                         "XAUTHORITY=/run/user/1000/xauth", "LANG=de_DE.UTF-8",
                         "LC_TIME=ja_JP.UTF-8", "TZ=Asia/Tokyo", "POPNOTE_SESSION_BOX=dialog"}));
  EXPECT_EQ(BoxEnvironment(alice, "/run/user/1000", {"", "wayland-0"}, nullptr, true),
            (Environment{"HOME=/home/alice", "USER=alice", "LOGNAME=alice",
                         "PATH=/usr/local/bin:/usr/bin:/bin", "XDG_RUNTIME_DIR=/run/user/1000",
                         "WAYLAND_DISPLAY=wayland-0", "POPNOTE_SESSION_BOX=dialog"}));
}

}  // namespace
}  // namespace popnote
