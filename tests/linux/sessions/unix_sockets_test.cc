#include "sessions/unix_sockets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace popnote {
namespace {

TEST(UnixSocketsTest, ListeningSocketsWithTheirPathsByInode) {
  // As Linux writes it: an X server's sockets at its path and its abstract twin, the
  // connections it accepted (carrying its path, not listening), a compositor's socket,
  // an unnamed one and a datagram socket.
  const std::string table =
      "Num       RefCount Protocol Flags    Type St Inode Path\n"
      "000000009a59d227: 00000002 00000000 00000000 0002 01 156959 /run/systemd/notify\n"
      "000000004cdc560e: 00000003 00000000 00000000 0001 03   288\n"
      "0000000051e95e4e: 00000003 00000000 00000000 0001 03 155558 @/tmp/.X11-unix/X0\n"
      "000000001e4eb79d: 00000002 00000000 00010000 0001 01 154751 /tmp/.X11-unix/X0\n"
      "000000007d76e33b: 00000002 00000000 00010000 0001 01 154750 @/tmp/.X11-unix/X0\n"
      "00000000aa76e33b: 00000002 00000000 00010000 0001 01 9000000001 /run/user/1000/wayland-1\n"
      "00000000bb76e33b: 00000002 00000000 00010000 0001 01 161000\n"
      "00000000cc76e33b: 00000002 00000000 00000000 0001 01 161001 /run/user/1000/bus\n";
  const std::map<uint64_t, std::string> expected = {
      {154750, "@/tmp/.X11-unix/X0"},
      {154751, "/tmp/.X11-unix/X0"},
      {9000000001, "/run/user/1000/wayland-1"},
  };
  EXPECT_EQ(ListeningSockets(table), expected);
  EXPECT_EQ(ListeningSockets(""), (std::map<uint64_t, std::string>{}));
}

TEST(UnixSocketsTest, SocketInodeOfAnOpenFilesLink) {
  const struct {
    std::string link;
    uint64_t inode;
  } cases[] = {
      {"socket:[154751]", 154751},
      {"socket:[18446744073709551615]", UINT64_MAX},
      {"socket:[]", 0},
      {"socket:[12a]", 0},
      {"socket:[12", 0},
      {"pipe:[154751]", 0},
      {"/tmp/.X11-unix/X0", 0},
      {"anon_inode:[eventfd]", 0},
      {"", 0},
      {"socket:[-1]", 0},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(SocketInode(test_case.link), test_case.inode) << test_case.link;
  }
}

TEST(UnixSocketsTest, DisplaysOfTheSocketsAProcessListensOn) {
  const std::string runtime = "/run/user/1000";
  const struct {
    const char* name;
    std::vector<std::string> paths;
    SessionDisplays displays;
  } cases[] = {
      {"startx's X server", {"/tmp/.X11-unix/X0", "@/tmp/.X11-unix/X0"}, {":0", ""}},
      {"only the abstract socket", {"@/tmp/.X11-unix/X12"}, {":12", ""}},
      {"a compositor with XWayland",
       {"/run/user/1000/wayland-1", "/tmp/.X11-unix/X2"},
       {":2", "wayland-1"}},
      {"a compositor alone",
       {"/run/user/1000/sway-ipc.1000.7.sock", "/run/user/1000/wayland-0"},
       {"", "wayland-0"}},
      {"the first of several",
       {"/run/user/1000/wayland-1", "/run/user/1000/wayland-2", "/tmp/.X11-unix/X3",
        "/tmp/.X11-unix/X1"},
       {":3", "wayland-1"}},
      {"another user's runtime folder", {"/run/user/1001/wayland-1"}, {"", ""}},
      {"a folder whose name starts as the runtime folder's",
       {"/run/user/10000/wayland-1"},
       {"", ""}},
      {"below the runtime folder", {"/run/user/1000/x/wayland-1"}, {"", ""}},
      {"beside it, under a longer name", {"/run/user/1000.wayland-1"}, {"", ""}},
      {"not a compositor's name",
       {"/run/user/1000/bus", "/run/user/1000/wayland-", "/run/user/1000/wayland-1.lock",
        "/run/user/1000/wayland-x", "/run/user/1000/pipewire-0"},
       {"", ""}},
      {"not an X server's name",
       {"/tmp/.X11-unix/X", "/tmp/.X11-unix/X1a", "/tmp/.X11-unix/Y1", "/tmp/.X11-unix/X1/",
        "@/tmp/.ICE-unix/123", "/var/tmp/.X11-unix/X1", "@@/tmp/.X11-unix/X1", "/tmp/.X1-lock"},
       {"", ""}},
      {"nothing", {}, {"", ""}},
  };
  for (const auto& test_case : cases) {
    const SessionDisplays displays = DisplaysOfSockets(test_case.paths, runtime);
    EXPECT_EQ(displays.x, test_case.displays.x) << test_case.name;
    EXPECT_EQ(displays.wayland, test_case.displays.wayland) << test_case.name;
  }
  // A user without a runtime folder has no compositor in it.
  EXPECT_EQ(DisplaysOfSockets({"/wayland-1"}, "").wayland, "");
}

}  // namespace
}  // namespace popnote
