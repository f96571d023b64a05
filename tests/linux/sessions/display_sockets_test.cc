#include "sessions/display_sockets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace popnote {
namespace {

constexpr uid_t kUser = 1000;
constexpr uid_t kOtherUser = 1001;
const std::string kRuntime = "/run/user/1000";

// A socket made by the user, at a path whose file is that socket and the user's.
ServedSocket Users(std::string address) {
  const bool abstract = address.substr(0, 1) == "@";
  return {std::move(address), kUser, abstract ? std::nullopt : std::optional<uid_t>(kUser)};
}

TEST(DisplaySocketsTest, DisplaysOfTheSocketsAProcessListensOn) {
  const struct {
    const char* name;
    std::vector<std::string> addresses;
    SessionDisplays displays;
  } cases[] = {
      {"startx's X server", {"/tmp/.X11-unix/X0", "@/tmp/.X11-unix/X0"}, {":0", ""}},
      {"only the abstract socket", {"@/tmp/.X11-unix/X12"}, {":12", ""}},
      {"nine, the highest digit",
       {"/tmp/.X11-unix/X9", "/run/user/1000/wayland-90"},
       {":9", "wayland-90"}},
      {"a compositor with XWayland",
       {"/run/user/1000/wayland-1", "/tmp/.X11-unix/X2"},
       {":2", "wayland-1"}},
      {"a compositor alone",
       {"/run/user/1000/sway-ipc.1000.7.sock", "/run/user/1000/wayland-0"},
       {"", "wayland-0"}},
      {"the first of several",
       {"/run/user/1000/wayland-2", "/run/user/1000/wayland-1", "/tmp/.X11-unix/X3",
        "/tmp/.X11-unix/X1"},
       {":1", "wayland-1"}},
      {"another user's runtime folder", {"/run/user/1001/wayland-1"}, {"", ""}},
      {"a folder whose name starts as the runtime folder's",
       {"/run/user/10000/wayland-1"},
       {"", ""}},
      {"below the runtime folder", {"/run/user/1000/x/wayland-1"}, {"", ""}},
      {"beside it, under a longer name", {"/run/user/1000.wayland-1"}, {"", ""}},
      {"an abstract twin of a compositor's", {"@/run/user/1000/wayland-1"}, {"", ""}},
      {"not a compositor's name",
       {"/run/user/1000/bus", "/run/user/1000/wayland-", "/run/user/1000/wayland-1.lock",
        "/run/user/1000/wayland-x", "/run/user/1000/pipewire-0"},
       {"", ""}},
      {"not an X server's name",
       {"/tmp/.X11-unix/X", "/tmp/.X11-unix/X1a", "/tmp/.X11-unix/Y1", "/tmp/.X11-unix/X1/",
        "@/tmp/.ICE-unix/123", "/var/tmp/.X11-unix/X1", "@@/tmp/.X11-unix/X1", "/tmp/.X1-lock",
        "@x\nx 0 0 10000 1 1 4242 /tmp/.X11-unix/X91", "/tmp/.X11-unix/X9\n1"},
       {"", ""}},
      {"nothing", {}, {"", ""}},
  };
  for (const auto& test_case : cases) {
    std::vector<ServedSocket> sockets;
    for (const std::string& address : test_case.addresses) sockets.push_back(Users(address));
    const SessionDisplays displays = DisplaysOfSockets(sockets, kUser, kRuntime);
    EXPECT_EQ(displays.x, test_case.displays.x) << test_case.name;
    EXPECT_EQ(displays.wayland, test_case.displays.wayland) << test_case.name;
  }
  // A user without a runtime folder has no compositor in it.
  EXPECT_EQ(DisplaysOfSockets({Users("/wayland-1")}, kUser, "").wayland, "");
}

// A display's server runs as root or as the session's user; one that another user made, or
// a path whose file is not (or no longer) the socket, serves the session nothing.
TEST(DisplaySocketsTest, OnlySocketsOfRootOrTheUserCount) {
  const struct {
    const char* name;
    ServedSocket socket;
    bool counts;
  } cases[] = {
      {"the user's", {"/tmp/.X11-unix/X5", kUser, kUser}, true},
      {"root's", {"/tmp/.X11-unix/X5", 0, 0}, true},
      {"root's file of the user's socket", {"/tmp/.X11-unix/X5", kUser, 0}, true},
      {"the user's abstract one", {"@/tmp/.X11-unix/X5", kUser, std::nullopt}, true},
      {"root's abstract one", {"@/tmp/.X11-unix/X5", 0, std::nullopt}, true},
      {"another user's", {"/tmp/.X11-unix/X5", kOtherUser, kOtherUser}, false},
      {"another user's abstract one", {"@/tmp/.X11-unix/X5", kOtherUser, std::nullopt}, false},
      {"another user's file", {"/tmp/.X11-unix/X5", kUser, kOtherUser}, false},
      {"no longer its file", {"/tmp/.X11-unix/X5", kUser, std::nullopt}, false},
      {"nobody knows whose", {"@/tmp/.X11-unix/X5", std::nullopt, std::nullopt}, false},
      {"another user's compositor", {"/run/user/1000/wayland-1", kOtherUser, kUser}, false},
  };
  for (const auto& test_case : cases) {
    const SessionDisplays displays = DisplaysOfSockets({test_case.socket}, kUser, kRuntime);
    EXPECT_EQ(!displays.Empty(), test_case.counts) << test_case.name;
  }
  // The first of several that counts.
  const SessionDisplays displays = DisplaysOfSockets(
      {{"/tmp/.X11-unix/X1", kOtherUser, kOtherUser}, Users("/tmp/.X11-unix/X2")}, kUser, kRuntime);
  EXPECT_EQ(displays.x, ":2");
}

}  // namespace
}  // namespace popnote
