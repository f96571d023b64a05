#include "popup.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace popnote {
namespace {

using Events = std::vector<std::string>;

// RunProgram releases the Constants module, which empties its tables for the rest of the
// process; so every run happens in a child process. `check` gets the exit code and the
// platform after the run, and the child writes the expectations that failed to its error
// output, where the parent shows them.
template <typename Check>
[[noreturn]] void RunAndCheck(FakePlatform& platform, Check check) {
  testing::TestPartResultArray failures;
  {
    const testing::ScopedFakeTestPartResultReporter reporter(&failures);
    const int exit_code = RunProgram(platform);
    check(exit_code, platform);
  }
  for (int index = 0; index < failures.size(); ++index) {
    const testing::TestPartResult& failure = failures.GetTestPartResult(index);
    std::fprintf(stderr, "%s:%d: %s\n", failure.file_name() ? failure.file_name() : "?",
                 failure.line_number(), failure.message());
  }
  std::exit(failures.size() == 0 ? 0 : 1);
}

template <typename Check>
void RunInChild(FakePlatform& platform, Check check) {
  EXPECT_EXIT(RunAndCheck(platform, check), testing::ExitedWithCode(0), "");
}

// A US English system of the NT family at Sunday, 9 June 2024, 15:04:05.
class PopupDeathTest : public testing::Test {
 protected:
  PopupDeathTest() { platform_.UseUnitedStatesEnglish(); }

  template <typename Check>
  void Run(const std::string& command_line, Check check) {
    platform_.command_line = command_line;
    RunInChild(platform_, check);
  }

  FakePlatform platform_;
};

// Expects one box of the popup with `text` and `style`, shown without a beep.
void ExpectPopup(int exit_code, const FakePlatform& platform, const std::string& text,
                 uint32_t style) {
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(platform.events, (Events{"clock", "box"}));
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].text, text);
  EXPECT_EQ(platform.boxes[0].caption, "Pellarion");
  EXPECT_EQ(platform.boxes[0].style, style);
}

TEST_F(PopupDeathTest, ShowsTheMessageUnderTheTime) {
  Run("Popnote.exe /M:Test", [](int exit_code, const FakePlatform& platform) {
    ExpectPopup(exit_code, platform, "6/9/2024 3:04:05 PM\r\n\r\nTest", 0x40000);
  });
}

TEST_F(PopupDeathTest, TypicalRun) {
  Run("\"C:\\Program Files\\Pellarion\\Popnote.exe\" \"/M:Mains power lost\" /I:48",
      [](int exit_code, const FakePlatform& platform) {
        ExpectPopup(exit_code, platform, "6/9/2024 3:04:05 PM\r\n\r\nMains power lost", 0x40030);
      });
}

TEST_F(PopupDeathTest, MidnightShowsTheDateAlone) {
  platform_.now = {2024, 6, 0, 9, 0, 0, 0, 999};
  Run("Popnote.exe /M:Test", [](int exit_code, const FakePlatform& platform) {
    ExpectPopup(exit_code, platform, "6/9/2024\r\n\r\nTest", 0x40000);
  });
}

TEST_F(PopupDeathTest, MessageIsShownAsWritten) {
  Run("Popnote.exe \"/M:  Line one\tand \xe4 MiXeD  \"",
      [](int exit_code, const FakePlatform& platform) {
        ExpectPopup(exit_code, platform, "6/9/2024 3:04:05 PM\r\n\r\nLine one\tand \xe4 MiXeD",
                    0x40000);
      });
}

TEST_F(PopupDeathTest, EveryLocaleQueryFailing) {
  platform_.locale.clear();
  Run("Popnote.exe /M:x", [](int exit_code, const FakePlatform& platform) {
    ExpectPopup(exit_code, platform, "6/9/24 3:04:05 pm\r\n\r\nx", 0x40000);
  });
}

class NoPopupDeathTest : public PopupDeathTest, public testing::WithParamInterface<std::string> {};

TEST_P(NoPopupDeathTest, EndsSilently) {
  // Outside the NT family, so that a beep would show too.
  platform_.platform_id = 1;
  Run(GetParam(), [](int exit_code, const FakePlatform& platform) {
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(platform.events, Events{});
  });
}

INSTANTIATE_TEST_SUITE_P(CommandLines, NoPopupDeathTest,
                         testing::Values("Popnote.exe", "Popnote.exe /I:16", "Popnote.exe hello",
                                         "Popnote.exe /M:", "Popnote.exe \"/M:   \" /I:48",
                                         "Popnote.exe /M:abc /M:", "\"Popnote.exe\"/M:x",
                                         "Popnote.exe /M"));

class PlatformIdDeathTest : public PopupDeathTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(PlatformIdDeathTest, BeepsBeforeTheClockOutsideTheNtFamily) {
  // 0 is what a failed version query leaves.
  platform_.platform_id = GetParam();
  Run("Popnote.exe /M:Test", [](int exit_code, const FakePlatform& platform) {
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(platform.events, (Events{"beep", "clock", "box"}));
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text, "6/9/2024 3:04:05 PM\r\n\r\nTest");
  });
}

INSTANTIATE_TEST_SUITE_P(NotNt, PlatformIdDeathTest, testing::Values(0u, 1u, 3u));

struct IconCase {
  std::string command_line;
  uint32_t style;
};

void PrintTo(const IconCase& icon_case, std::ostream* out) { *out << icon_case.command_line; }

class PopupIconDeathTest : public PopupDeathTest, public testing::WithParamInterface<IconCase> {};

TEST_P(PopupIconDeathTest, SetsTheStyle) {
  const uint32_t style = GetParam().style;
  Run(GetParam().command_line, [style](int, const FakePlatform& platform) {
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].style, style);
  });
}

INSTANTIATE_TEST_SUITE_P(Icons, PopupIconDeathTest,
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

TEST(PopupFailureDeathTest, ReportsRunningOutOfMemoryAndExitsWithOne) {
  ExhaustedPlatform platform;
  platform.command_line = "Popnote.exe /M:Test";
  RunInChild(platform, [](int exit_code, const FakePlatform& after) {
    EXPECT_EQ(exit_code, 1);
    EXPECT_EQ(after.events, (Events{"clock", "box"}));
    ASSERT_EQ(after.boxes.size(), 1u);
    EXPECT_EQ(after.boxes[0].text,
              "Exception EOutOfMemory in module Popnote.exe at 00001234.\r\nOut of memory.\r\n");
    EXPECT_EQ(after.boxes[0].caption, "Application Error");
    EXPECT_EQ(after.boxes[0].style, 0x2010u);
  });
}

}  // namespace
}  // namespace popnote
