#include "dialog/xwayland_cookie.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace popnote {
namespace {

constexpr time_t kLogin = 1766000000;

// A runtime folder of the test's own.
class XWaylandCookieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/popnote-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override {
    for (const std::string& name : made_) {
      if (unlink(Path(name).c_str()) != 0) rmdir(Path(name).c_str());
    }
    rmdir(folder_.c_str());
  }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // A file `name` last written at `seconds` and `nanoseconds`.
  void Write(const std::string& name, time_t seconds, long nanoseconds = 0) {
    const int file = open(Path(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    close(file);
    Touch(name, seconds, nanoseconds);
  }

  void Touch(const std::string& name, time_t seconds, long nanoseconds = 0) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    made_.push_back(name);
  }

  std::string folder_;
  std::vector<std::string> made_;
};

TEST_F(XWaylandCookieTest, TheNewestByItsTimeNotByItsName) {
  Write(".mutter-Xwaylandauth.AAAAAA", kLogin - 7200);
  Write(".mutter-Xwaylandauth.MMMMMM", kLogin);
  Write(".mutter-Xwaylandauth.ZZZZZZ", kLogin - 3600);
  EXPECT_EQ(NewestXWaylandAuthority(folder_), Path(".mutter-Xwaylandauth.MMMMMM"));
}

TEST_F(XWaylandCookieTest, WithinOneSecondTheNanosecondsTell) {
  // Each of the two the newer once, whichever the folder lists first.
  for (const auto& [newer, older] : {std::pair{"A", "B"}, std::pair{"B", "A"}}) {
    Write(std::string(".mutter-Xwaylandauth.") + newer, kLogin, 900000000);
    Write(std::string(".mutter-Xwaylandauth.") + older, kLogin, 100000000);
    EXPECT_EQ(NewestXWaylandAuthority(folder_), Path(std::string(".mutter-Xwaylandauth.") + newer));
  }
}

TEST_F(XWaylandCookieTest, OnlyTheCompositorsOwnFilesCount) {
  Write(".mutter-Xwaylandauth.live", kLogin);
  // Newer, but none of them a cookie of XWayland's: other names, a folder, a link that
  // anyone could point anywhere.
  Write("mutter-Xwaylandauth.nodot", kLogin + 60);
  Write(".mutter-Xwaylandauth", kLogin + 60);
  Write(".Xauthority", kLogin + 60);
  ASSERT_EQ(mkdir(Path(".mutter-Xwaylandauth.folder").c_str(), 0700), 0);
  Touch(".mutter-Xwaylandauth.folder", kLogin + 60);
  ASSERT_EQ(symlink("/etc/passwd", Path(".mutter-Xwaylandauth.link").c_str()), 0);
  Touch(".mutter-Xwaylandauth.link", kLogin + 60);
  EXPECT_EQ(NewestXWaylandAuthority(folder_), Path(".mutter-Xwaylandauth.live"));
}

TEST_F(XWaylandCookieTest, AnotherUsersFileCountsForNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  Write(".mutter-Xwaylandauth.own", kLogin);
  Write(".mutter-Xwaylandauth.planted", kLogin + 60);
  ASSERT_EQ(chown(Path(".mutter-Xwaylandauth.planted").c_str(), 65534, 65534), 0);
  EXPECT_EQ(NewestXWaylandAuthority(folder_), Path(".mutter-Xwaylandauth.own"));
}

TEST_F(XWaylandCookieTest, NoneWithoutACookieOrAFolder) {
  EXPECT_EQ(NewestXWaylandAuthority(folder_), "");
  EXPECT_EQ(NewestXWaylandAuthority(folder_ + "/missing"), "");
}

}  // namespace
}  // namespace popnote
