#include "popup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace popnote {
namespace {

using Events = std::vector<std::string>;

// A US English system of the NT family at Sunday, 9 June 2024, 15:04:05.
class PopupTest : public testing::Test {
 protected:
  PopupTest() { platform_.UseUnitedStatesEnglish(); }

  int Run(const std::string& command_line) {
    platform_.command_line = command_line;
    return RunProgram(platform_);
  }

  FakePlatform platform_;
};

TEST_F(PopupTest, ShowsTheMessageUnderTheTime) {
  EXPECT_EQ(Run("Popnote.exe /M:Test"), 0);
  ASSERT_EQ(platform_.boxes.size(), 1u);
  EXPECT_EQ(platform_.boxes[0].text, "6/9/2024 3:04:05 PM\r\n\r\nTest");
  EXPECT_EQ(platform_.boxes[0].caption, "Pellarion");
  EXPECT_EQ(platform_.boxes[0].style, 0x40000u);
  EXPECT_EQ(platform_.events, (Events{"clock", "box"}));
}

TEST_F(PopupTest, TypicalRun) {
  EXPECT_EQ(Run("\"C:\\Program Files\\Pellarion\\Popnote.exe\" \"/M:Mains power lost\" /I:48"), 0);
  ASSERT_EQ(platform_.boxes.size(), 1u);
  EXPECT_EQ(platform_.boxes[0].text, "6/9/2024 3:04:05 PM\r\n\r\nMains power lost");
  EXPECT_EQ(platform_.boxes[0].style, 0x40030u);
}

TEST_F(PopupTest, MidnightShowsTheDateAlone) {
  platform_.now = {2024, 6, 0, 9, 0, 0, 0, 999};
  Run("Popnote.exe /M:Test");
  ASSERT_EQ(platform_.boxes.size(), 1u);
  EXPECT_EQ(platform_.boxes[0].text, "6/9/2024\r\n\r\nTest");
}

TEST_F(PopupTest, MessageIsShownAsWritten) {
  Run("Popnote.exe \"/M:  Line one\tand \xe4 MiXeD  \"");
  ASSERT_EQ(platform_.boxes.size(), 1u);
  EXPECT_EQ(platform_.boxes[0].text, "6/9/2024 3:04:05 PM\r\n\r\nLine one\tand \xe4 MiXeD");
}

TEST_F(PopupTest, EveryLocaleQueryFailing) {
  platform_.locale.clear();
  Run("Popnote.exe /M:x");
  ASSERT_EQ(platform_.boxes.size(), 1u);
  EXPECT_EQ(platform_.boxes[0].text, "6/9/24 3:04:05 pm\r\n\r\nx");
}

class NoPopupTest : public PopupTest, public testing::WithParamInterface<std::string> {};

TEST_P(NoPopupTest, EndsSilently) {
  // Outside the NT family, so that a beep would show too.
  platform_.platform_id = 1;
  EXPECT_EQ(Run(GetParam()), 0);
  EXPECT_EQ(platform_.events, Events{});
}

INSTANTIATE_TEST_SUITE_P(CommandLines, NoPopupTest,
                         testing::Values("Popnote.exe", "Popnote.exe /I:16", "Popnote.exe hello",
                                         "Popnote.exe /M:", "Popnote.exe \"/M:   \" /I:48",
                                         "Popnote.exe /M:abc /M:", "\"Popnote.exe\"/M:x",
                                         "Popnote.exe /M"));

class PlatformIdTest : public PopupTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(PlatformIdTest, BeepsBeforeTheClockOutsideTheNtFamily) {
  platform_.platform_id = GetParam();
  EXPECT_EQ(Run("Popnote.exe /M:Test"), 0);
  // 0 is what a failed version query leaves.
  EXPECT_EQ(platform_.events, (Events{"beep", "clock", "box"}));
}

INSTANTIATE_TEST_SUITE_P(NotNt, PlatformIdTest, testing::Values(0u, 1u, 3u));

struct IconCase {
  std::string command_line;
  uint32_t style;
};

void PrintTo(const IconCase& icon_case, std::ostream* out) { *out << icon_case.command_line; }

class PopupIconTest : public PopupTest, public testing::WithParamInterface<IconCase> {};

TEST_P(PopupIconTest, SetsTheStyle) {
  Run(GetParam().command_line);
  ASSERT_EQ(platform_.boxes.size(), 1u);
  EXPECT_EQ(platform_.boxes[0].style, GetParam().style);
}

INSTANTIATE_TEST_SUITE_P(Icons, PopupIconTest,
                         testing::Values(IconCase{"Popnote.exe /M:x /I:16", 0x40010},
                                         IconCase{"Popnote.exe /I:$40 /M:x", 0x40040},
                                         IconCase{"Popnote.exe /M:x /I:17", 0x40010},
                                         IconCase{"Popnote.exe /M:x /I:-1", 0x400F0},
                                         IconCase{"Popnote.exe /M:x /I:abc", 0x40000},
                                         IconCase{"Popnote.exe /M:x \"/I:1 6\"", 0x40000},
                                         IconCase{"Popnote.exe \"/I: 32 \" /M:x", 0x40020},
                                         IconCase{"Popnote.exe /M:x /I:", 0x40000},
                                         IconCase{"Popnote.exe /I:/M:x", 0x40000},
                                         IconCase{"Popnote.exe /M:a/I:32", 0x40020}));

// A system that runs out of memory when the clock is read.
class ExhaustedPlatform : public FakePlatform {
 public:
  LocalTime Now() override {
    events.push_back("clock");
    throw std::bad_alloc();
  }
};

TEST(PopupFailureTest, ReportsRunningOutOfMemoryAndExitsWithOne) {
  ExhaustedPlatform platform;
  platform.command_line = "Popnote.exe /M:Test";
  EXPECT_EQ(RunProgram(platform), 1);
  EXPECT_EQ(platform.events, (Events{"clock", "box"}));
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].text,
            "Exception EOutOfMemory in module Popnote.exe at 00001234.\r\nOut of memory.\r\n");
  EXPECT_EQ(platform.boxes[0].caption, "Application Error");
  EXPECT_EQ(platform.boxes[0].style, 0x2010u);
}

}  // namespace
}  // namespace popnote
