#include "options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "command_line.h"
#include "fake_platform.h"

namespace popnote {
namespace {

struct ExtractCase {
  const char* name;
  std::string parameter;
  std::string key;
  // What the value holds afterwards; it starts as "before".
  std::string value;
};

void PrintTo(const ExtractCase& extract_case, std::ostream* out) { *out << extract_case.name; }

class ExtractOptionTest : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractOptionTest, SetsOrKeepsTheValue) {
  std::string value = "before";
  ExtractOption(GetParam().parameter, GetParam().key, value);
  EXPECT_EQ(value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, ExtractOptionTest,
    testing::Values(ExtractCase{"UpperCaseKey", "/M:hello", "/M:", "hello"},
                    ExtractCase{"LowerCaseKey", "/m:hello", "/M:", "hello"},
                    ExtractCase{"LowerCaseIconKey", "/i:16", "/I:", "16"},
                    ExtractCase{"KeyInsideParameter", "x/M:hi", "/M:", "hi"},
                    ExtractCase{"ValueKeepsItsCase", "/m:MiXeD cAsE", "/M:", "MiXeD cAsE"},
                    ExtractCase{"FirstKeyWinsAndTheRestIsValue", "/M:one/m:two",
                                "/M:", "one/m:two"},
                    ExtractCase{"ValueHoldsTheOtherKey", "/M:a/I:16", "/I:", "16"},
                    ExtractCase{"StripsBlanksAtBothEnds", "/M:  padded  ", "/M:", "padded"},
                    ExtractCase{"StripsControlBytes", "/M:\t\r\n\x01x y\x1f ", "/M:", "x y"},
                    ExtractCase{"StripsZeroBytes", std::string("/M:\0a\0", 7), "/M:", "a"},
                    ExtractCase{"KeepsInnerBlanks", "/M:a \t b", "/M:", "a \t b"},
                    ExtractCase{"KeepsDeleteAndNoBreakSpace", "/M:\x7fz\xa0", "/M:", "\x7fz\xa0"},
                    // 0x21, right above the stripped bytes, stays.
                    ExtractCase{"KeepsExclamationMarks", "/M:!Alarm!", "/M:", "!Alarm!"},
                    ExtractCase{"EmptyValueEmpties", "/M:", "/M:", ""},
                    ExtractCase{"BlanksOnlyEmpties", "/M:   ", "/M:", ""},
                    ExtractCase{"NoKeyLeavesValue", "hello", "/M:", "before"},
                    ExtractCase{"OtherKeyLeavesValue", "/I:16", "/M:", "before"},
                    ExtractCase{"KeyWithoutColonLeavesValue", "/M hello", "/M:", "before"},
                    ExtractCase{"ShorterThanKeyLeavesValue", "/M", "/M:", "before"},
                    ExtractCase{"EmptyParameterLeavesValue", "", "/M:", "before"},
                    // Only the letters a to z change case: an accented small letter does not match
                    // its capital, nor do the bytes around a to z match those around A to Z.
                    ExtractCase{"AccentedLettersKeepTheirCase", "/\xe9:x", "/\xc9:", "before"},
                    ExtractCase{"FirstLetterChangesCase", "/a:x", "/A:", "x"},
                    ExtractCase{"LastLetterChangesCase", "/z:x", "/Z:", "x"},
                    ExtractCase{"BacktickKeepsItsCase", "/`:x", "/@:", "before"},
                    ExtractCase{"BraceKeepsItsCase", "/{:x", "/[:", "before"}),
    [](const testing::TestParamInfo<ExtractCase>& info) { return std::string(info.param.name); });

struct ScanCase {
  const char* name;
  std::string command_line;
  std::string message;
  std::string icon;
};

void PrintTo(const ScanCase& scan_case, std::ostream* out) { *out << scan_case.name; }

class ScanOptionsTest : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanOptionsTest, FillsBothTexts) {
  FakePlatform platform;
  const ParameterList parameters(GetParam().command_line.c_str(), platform);
  const Options options = ScanOptions(parameters);
  EXPECT_EQ(options.MessageText, GetParam().message);
  EXPECT_EQ(options.IconText, GetParam().icon);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ScanOptionsTest,
    testing::Values(
        ScanCase{"NoParameters", "Popnote.exe", "", ""},
        ScanCase{"BothOptions", "Popnote.exe /M:hello /I:16", "hello", "16"},
        ScanCase{"ExclamationMark", "Popnote.exe /M:Alarm! /I:49", "Alarm!", "49"},
        ScanCase{"IconFirst", "Popnote.exe /I:48 \"/M:Mains power lost\"", "Mains power lost",
                 "48"},
        ScanCase{"UnquotedMessageStopsAtBlank", "Popnote.exe /M:Mains failure", "Mains", ""},
        ScanCase{"LowerCaseKeys", "Popnote.exe /m:hello /i:32", "hello", "32"},
        ScanCase{"KeyAfterOtherText", "Popnote.exe x/M:hi", "hi", ""},
        ScanCase{"LastMessageWins", "Popnote.exe /M:first /M:second", "second", ""},
        ScanCase{"LaterParameterWithoutKeyKeepsMessage", "Popnote.exe /M:first other", "first", ""},
        ScanCase{"LaterEmptyMessageEmpties", "Popnote.exe /M:abc /M:", "", ""},
        ScanCase{"LastIconWins", "Popnote.exe /I:16 /M:x /I:32", "x", "32"},
        ScanCase{"OneParameterFeedsBoth", "Popnote.exe /M:a/I:16", "a/I:16", "16"},
        ScanCase{"IconHoldsMessageKey", "Popnote.exe /I:/M:x", "x", "/M:x"},
        ScanCase{"RepeatedKeyInOneParameter", "Popnote.exe /M:one/M:two", "one/M:two", ""},
        ScanCase{"PaddedMessage", "Popnote.exe \"/M:  padded  \"", "padded", ""},
        ScanCase{"BlankMessage", "Popnote.exe \"/M:   \"", "", ""},
        ScanCase{"OptionGluedToProgramNameIsDropped", "\"C:\\My Apps\\Popnote.exe\"/M:x y", "",
                 ""}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace popnote
