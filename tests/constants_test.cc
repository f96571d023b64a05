#include "constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "failure_report.h"
#include "fake_platform.h"
#include "popup.h"

namespace popnote {
namespace {

using Constants::FaultNames;
using Constants::MessageTags;
using Constants::ServiceNames;

template <std::size_t Count>
std::vector<std::string> Texts(const Constants::TextTable<Count>& table) {
  std::vector<std::string> texts;
  for (std::size_t position = 0; position < table.size(); ++position) {
    texts.emplace_back(table[position]);
  }
  return texts;
}

// Every slot of the three tables, in one list.
std::vector<std::string> AllTexts() {
  std::vector<std::string> texts = Texts(ServiceNames);
  for (const std::string& text : Texts(MessageTags)) texts.push_back(text);
  for (const std::string& text : Texts(FaultNames)) texts.push_back(text);
  return texts;
}

bool TablesFull() {
  const std::vector<std::string> texts = AllTexts();
  return std::none_of(texts.begin(), texts.end(), [](const std::string& t) { return t.empty(); });
}

bool TablesEmpty() {
  const std::vector<std::string> texts = AllTexts();
  return std::all_of(texts.begin(), texts.end(), [](const std::string& t) { return t.empty(); });
}

// Releasing the module empties the tables for the rest of the process, so every test that
// releases it runs in a child process and leaves the tables of this one alone. The child
// ends with 0 when none of its expectations failed.
#define EXPECT_IN_CHILD_PROCESS(statement)              \
  EXPECT_EXIT(                                          \
      {                                                 \
        statement;                                      \
        std::exit(testing::Test::HasFailure() ? 1 : 0); \
      },                                                \
      testing::ExitedWithCode(0), "")

TEST(ConstantsTest, ServiceNames) {
  EXPECT_EQ(Texts(ServiceNames),
            (std::vector<std::string>{"lanmanserver", "lanmanworkstation", "Eventlog"}));
}

TEST(ConstantsTest, ServiceNamesKeepTheirLetterCase) {
  // Only "Eventlog" has a capital, and only its first letter.
  for (std::size_t position = 0; position < ServiceNames.size(); ++position) {
    const std::string_view name = ServiceNames[position];
    for (std::size_t index = 0; index < name.size(); ++index) {
      const bool capital = position == 2 && index == 0;
      EXPECT_EQ(std::isupper(static_cast<unsigned char>(name[index])) != 0, capital)
          << name << " at " << index;
    }
  }
}

TEST(ConstantsTest, MessageTags) {
  EXPECT_EQ(Texts(MessageTags),
            (std::vector<std::string>{"#COMPUTER#", "#LOCATION#", "#UPSNAME#", "#COMMDEVICE#",
                                      "#TIMELEFT#", "#LISTENPORT#", "#DOWNWARNING#"}));
}

// Codes 0 to 15 name the faulty parts by bit, in rising bit order.
std::string BitReading(unsigned code) {
  static const char* const kBitNames[] = {"Inverter", "P.F.C.", "Booster", "Overheat"};
  if (code == 0) return "Unknown or None";
  std::string reading;
  for (unsigned bit = 0; bit < 4; ++bit) {
    if ((code & (1u << bit)) == 0) continue;
    if (!reading.empty()) reading += " & ";
    reading += kBitNames[bit];
  }
  return reading;
}

TEST(ConstantsTest, FaultNamesFollowTheBitsUpToCode15) {
  ASSERT_EQ(FaultNames.size(), 18u);
  for (unsigned code = 0; code < 16; ++code) {
    EXPECT_EQ(FaultNames[code], BitReading(code)) << "code " << code;
  }
}

TEST(ConstantsTest, FaultNamesAppendTheBatteryChargerCodes) {
  ASSERT_EQ(FaultNames.size(), 18u);
  EXPECT_EQ(FaultNames[16], "Battery charger");
  // Not the bit reading of 17, which would pair "Inverter" with the charger.
  EXPECT_EQ(FaultNames[17], "Overheat & Battery charger");
}

TEST(ConstantsDeathTest, ReleaseEmptiesEverySlot) {
  EXPECT_IN_CHILD_PROCESS({
    Constants::SetUp();
    EXPECT_TRUE(Constants::Started());
    EXPECT_TRUE(TablesFull());
    Constants::Release();
    EXPECT_TRUE(TablesEmpty());
    EXPECT_EQ(ServiceNames.size(), 3u);
    EXPECT_EQ(MessageTags.size(), 7u);
    EXPECT_EQ(FaultNames.size(), 18u);
  });
}

// Notes, at every box it shows, whether the module was started with its tables full, and at
// every version and locale query whether it was started; can run out of memory when the
// program reads its command line.
class WatchingPlatform : public FakePlatform {
 public:
  bool out_of_memory = false;
  std::vector<bool> ready_at_box;
  std::vector<bool> started_at_query;

  uint32_t PlatformId() override {
    started_at_query.push_back(Constants::Started());
    return FakePlatform::PlatformId();
  }
  std::optional<std::string> LocaleInfo(LocaleItem item, size_t buffer_size) override {
    started_at_query.push_back(Constants::Started());
    return FakePlatform::LocaleInfo(item, buffer_size);
  }

  const char* CommandLine() override {
    if (out_of_memory) throw std::bad_alloc();
    return FakePlatform::CommandLine();
  }
  void ShowMessageBox(const char* text, const char* caption, uint32_t style) override {
    ready_at_box.push_back(Constants::Started() && TablesFull());
    FakePlatform::ShowMessageBox(text, caption, style);
  }
};

class StartUpOrderDeathTest : public testing::TestWithParam<std::string> {};

// Start-up reads the version and the locale's settings before the module is set up, also
// when there is no message to show.
TEST_P(StartUpOrderDeathTest, SystemIsReadBeforeTheModuleIsSetUp) {
  EXPECT_IN_CHILD_PROCESS({
    WatchingPlatform platform;
    platform.UseUnitedStatesEnglish();
    platform.command_line = GetParam();
    EXPECT_EQ(RunProgram(platform), 0);
    EXPECT_FALSE(platform.started_at_query.empty());
    EXPECT_EQ(std::count(platform.started_at_query.begin(), platform.started_at_query.end(), true),
              0);
    EXPECT_TRUE(Constants::Started());
  });
}

INSTANTIATE_TEST_SUITE_P(CommandLines, StartUpOrderDeathTest,
                         testing::Values("Popnote.exe /M:hello", "Popnote.exe"));

TEST(ConstantsDeathTest, RunProgramReleasesAfterThePopup) {
  EXPECT_IN_CHILD_PROCESS({
    WatchingPlatform platform;
    platform.UseUnitedStatesEnglish();
    platform.command_line = "Popnote.exe /M:hello";
    EXPECT_EQ(RunProgram(platform), 0);
    EXPECT_EQ(platform.ready_at_box, std::vector<bool>{true});
    EXPECT_TRUE(TablesEmpty());
  });
}

TEST(ConstantsDeathTest, RunProgramReleasesAfterTheFailureReport) {
  EXPECT_IN_CHILD_PROCESS({
    WatchingPlatform platform;
    platform.out_of_memory = true;
    EXPECT_EQ(RunProgram(platform), 1);
    EXPECT_EQ(platform.ready_at_box, std::vector<bool>{true});
    EXPECT_TRUE(platform.boxes.size() == 1 && platform.boxes[0].caption == kFailureCaption);
    EXPECT_TRUE(TablesEmpty());
  });
}

}  // namespace
}  // namespace popnote
