/*
 * Pins down the exact text of a failure report and the message box that shows it. Most tests build
 * a FailureReport straight from a fake platform, a class name, an origin and a message, then
 * compare the text, line ends included; tables of cases vary the module path and the offset. The
 * last test goes in through ReportOutOfMemory and reads back what the fake platform recorded. Each
 * test has a platform of its own, so a changed lead-byte rule or origin does not reach the next
 * one.
 */
#include "failure_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace popnote {
namespace {

FailureOrigin Origin(const std::string& module_path, uint32_t offset) {
  FailureOrigin origin = {};
  // strncpy writes no ending zero when the path fills the count, so the last byte is left out of
  // the count and keeps the 0 it got from the initializer. A longer path is cut.
  std::strncpy(origin.module_path, module_path.c_str(), sizeof origin.module_path - 1);
  origin.offset = offset;
  return origin;
}

class FailureReportTest : public testing::Test {
 protected:
  FakePlatform platform;
};

TEST_F(FailureReportTest, NamesClassModuleAddressAndMessage) {
  const FailureReport report(platform, "EOutOfMemory", Origin("C:\\Pellarion\\Popnote.exe", 0x1234),
                             "Out of memory");
  EXPECT_STREQ(report.text,
               "Exception EOutOfMemory in module Popnote.exe at 00001234.\r\nOut of memory.\r\n");
}

TEST_F(FailureReportTest, MessageEndingWithFullStopGetsNoSecond) {
  const FailureReport report(platform, "EOutOfMemory", Origin("Popnote.exe", 0x10),
                             "Out of memory.");
  EXPECT_STREQ(report.text,
               "Exception EOutOfMemory in module Popnote.exe at 00000010.\r\nOut of memory.\r\n");
}

TEST_F(FailureReportTest, EmptyMessageIsAFullStop) {
  // An empty message does not end with a full stop, so one is added and makes up the whole second
  // line.
  const FailureReport report(platform, "EOutOfMemory", Origin("Popnote.exe", 0), "");
  EXPECT_STREQ(report.text, "Exception EOutOfMemory in module Popnote.exe at 00000000.\r\n.\r\n");
}

struct ModuleCase {
  std::string module_path;
  std::string module_name;
};

class FailureReportModuleTest : public testing::TestWithParam<ModuleCase> {
 protected:
  FakePlatform platform;
};

TEST_P(FailureReportModuleTest, NamesTheFileAfterTheLastBackslash) {
  const FailureReport report(platform, "E", Origin(GetParam().module_path, 1), "m");
  EXPECT_EQ(std::string(report.text),
            "Exception E in module " + GetParam().module_name + " at 00000001.\r\nm.\r\n");
}

// Only the backslash separates: a path with forward slashes is named whole. A path that ends in a
// backslash gives an empty name, which leaves two blanks before "at".
INSTANTIATE_TEST_SUITE_P(Paths, FailureReportModuleTest,
                         testing::Values(ModuleCase{"C:\\Pellarion\\Popnote.exe", "Popnote.exe"},
                                         ModuleCase{"Popnote.exe", "Popnote.exe"},
                                         ModuleCase{"\\\\server\\share\\a.b\\P.exe", "P.exe"},
                                         ModuleCase{"C:/Apps/Popnote.exe", "C:/Apps/Popnote.exe"},
                                         ModuleCase{"C:\\Apps\\", ""}, ModuleCase{"", ""}));

struct OffsetCase {
  uint32_t offset;
  const char* digits;
};

class FailureReportOffsetTest : public testing::TestWithParam<OffsetCase> {
 protected:
  FakePlatform platform;
};

TEST_P(FailureReportOffsetTest, WritesEightUpperCaseHexDigits) {
  const FailureReport report(platform, "E", Origin("P.exe", GetParam().offset), "m");
  EXPECT_EQ(std::string(report.text),
            std::string("Exception E in module P.exe at ") + GetParam().digits + ".\r\nm.\r\n");
}

INSTANTIATE_TEST_SUITE_P(Offsets, FailureReportOffsetTest,
                         testing::Values(OffsetCase{0, "00000000"},
                                         OffsetCase{0xABCDEF, "00ABCDEF"},
                                         OffsetCase{0xdeadbeef, "DEADBEEF"},
                                         OffsetCase{0xFFFFFFFF, "FFFFFFFF"},
                                         OffsetCase{0x10, "00000010"}));

TEST_F(FailureReportTest, LongestModulePathFitsWhole) {
  const std::string name(260, 'p');
  const FailureReport report(platform, "EOutOfMemory", Origin(name, 0x1234), "Out of memory");
  EXPECT_EQ(std::string(report.text),
            "Exception EOutOfMemory in module " + name + " at 00001234.\r\nOut of memory.\r\n");
}

TEST_F(FailureReportTest, TooLongTextIsCutAndStaysEnded) {
  const std::string failure_class(400, 'c');
  const std::string message(400, 'm');
  const FailureReport report(platform, failure_class.c_str(), Origin(std::string(260, 'p'), 1),
                             message.c_str());
  // The bounded length keeps a missing ending zero from sending the read past the array; the
  // assertion then stops the test before a string is made from the text.
  const size_t length = strnlen(report.text, sizeof report.text);
  ASSERT_EQ(length, sizeof report.text - 1);
  // The cut falls inside the module name: 10 characters of "Exception ", 400 of the class and 11
  // of " in module " come first, and the rest is p's. This works only while that rest is from 0 to
  // 260, so another buffer size may need other lengths here.
  EXPECT_EQ(std::string(report.text), "Exception " + failure_class + " in module " +
                                          std::string(sizeof report.text - 1 - 10 - 400 - 11, 'p'));
}

// In code page 932 the second byte of a double-byte character may be 0x5C, the code of
// the backslash: ソフト.exe is 83 5C 83 74 83 67 2E 65 78 65.
TEST_F(FailureReportTest, DoubleByteModuleNameKeepsTrailBytesThatLookLikeBackslashes) {
  platform.is_lead_byte = IsShiftJisLeadByte;
  const std::string name = "\x83\x5C\x83\x74\x83\x67.exe";
  // A search by single bytes would take the 5C inside the file name for the last separator and
  // lose the name's first character.
  const FailureReport report(platform, "E", Origin("C:\\\x83\x5C\\" + name, 1), "m");
  EXPECT_EQ(std::string(report.text), "Exception E in module " + name + " at 00000001.\r\nm.\r\n");
}

TEST(ReportOutOfMemoryTest, ShowsTheReportFromTheFailuresOrigin) {
  FakePlatform platform;
  platform.failure_origin = Origin("C:\\Pellarion\\Popnote.exe", 0x1234);
  ReportOutOfMemory(platform);
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].text,
            "Exception EOutOfMemory in module Popnote.exe at 00001234.\r\nOut of memory.\r\n");
  EXPECT_EQ(platform.boxes[0].caption, "Application Error");
  EXPECT_EQ(platform.boxes[0].style, 0x2010u);
  // The box is the only recorded event: no beep comes with it and the clock is not read.
  EXPECT_EQ(platform.events, std::vector<std::string>{"box"});
}

}  // namespace
}  // namespace popnote
