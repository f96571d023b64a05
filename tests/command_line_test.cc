/*
 * Checks how a command line is cut into parameters, with FakePlatform in place of Windows so that
 * a test can choose which bytes are lead bytes. Most rules stand in one table of cases that goes
 * through Cut and ParameterList; the tests after it cover double-byte text, indexes outside the
 * list and the position ReadToken leaves behind. Together they fix that blanks and control bytes
 * separate only outside quotes, that quotes group text and vanish, and that an empty token is
 * dropped.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"

namespace popnote {
namespace {

// Goes from 1 up to and including the count, because index 0 stands for the program's name.
std::vector<std::string> Cut(const std::string& command_line, FakePlatform& platform) {
  const ParameterList list(command_line.c_str(), platform);
  std::vector<std::string> parameters;
  for (int index = 1; index <= list.ParameterCount(); ++index) {
    parameters.push_back(list.ParameterAt(index));
  }
  return parameters;
}

struct CutCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  std::string command_line;
  std::vector<std::string> parameters;
};

// GoogleTest finds this by its name and prints the case's name in failures, not the bytes of the
// structure.
void PrintTo(const CutCase& cut_case, std::ostream* out) { *out << cut_case.name; }

class CuttingTest : public testing::TestWithParam<CutCase> {};

TEST_P(CuttingTest, GivesTheParameters) {
  FakePlatform platform;
  EXPECT_EQ(Cut(GetParam().command_line, platform), GetParam().parameters);
}

// A closing quote does not end a token: in OptionGluedToProgramName, /M:x still belongs to the
// program's name and only y is left. An unclosed quote runs to the end of the line, so two blanks
// after it make a parameter, while nothing after it makes none. The literals in
// ControlBytesSeparate are split because e and f are hexadecimal digits and would otherwise join
// the escape before them.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, CuttingTest,
    testing::Values(
        CutCase{"TwoOptions", "Popnote.exe /M:hello /I:16", {"/M:hello", "/I:16"}},
        CutCase{"QuotedPathAndOption",
                "\"C:\\Program Files\\App\\Popnote.exe\" \"/M:Mains failure\" /I:48",
                {"/M:Mains failure", "/I:48"}},
        CutCase{"UnquotedBlankSplits", "Popnote.exe /M:Mains failure", {"/M:Mains", "failure"}},
        CutCase{"QuoteInsideToken", "Popnote.exe /M:\"Power fail\" now", {"/M:Power fail", "now"}},
        CutCase{"TokenGoesOnAfterQuote", "Popnote.exe /M:\"Power\"fail", {"/M:Powerfail"}},
        CutCase{"QuoteClosedEarly", "Popnote.exe \"/M:\"Power fail", {"/M:Power", "fail"}},
        CutCase{"EmptyPairBetweenTokens", "Popnote.exe a \"\" b", {"a", "b"}},
        CutCase{"EmptyPairInsideToken", "Popnote.exe ab\"\"cd", {"abcd"}},
        CutCase{"QuotedBlank", "Popnote.exe a \" \" b", {"a", " ", "b"}},
        CutCase{"LoneQuoteAtEnd", "Popnote.exe a \"", {"a"}},
        CutCase{"LoneQuoteThenBlanks", "Popnote.exe a \"  ", {"a", "  "}},
        CutCase{"UnclosedQuoteKeepsTrailingBlanks",
                "Popnote.exe /M:\"unbalanced text  ",
                {"/M:unbalanced text  "}},
        CutCase{
            "BackslashDoesNotEscape", "Popnote.exe \"C:\\Temp\\\" /M:x", {"C:\\Temp\\", "/M:x"}},
        CutCase{"OptionGluedToProgramName", "\"C:\\My Apps\\Popnote.exe\"/M:x y", {"y"}},
        CutCase{"UnquotedProgramPathWithBlank",
                "C:\\Program Files\\App\\Popnote.exe /M:x",
                {"Files\\App\\Popnote.exe", "/M:x"}},
        CutCase{"ControlBytesSeparate",
                "Popnote.exe a\tb\rc\nd\x01"
                "e\x1f"
                "f",
                {"a", "b", "c", "d", "e", "f"}},
        CutCase{"ControlBytesInsideQuotes", "Popnote.exe \"a\tb\r\nc\"", {"a\tb\r\nc"}},
        CutCase{"HighBytesAreOrdinary", "Popnote.exe \x7f\xa0\xff", {"\x7f\xa0\xff"}},
        // 0x21, right above the blanks, is an ordinary character.
        CutCase{"ExclamationMarkIsOrdinary", "Popnote.exe /M:Alarm! !x", {"/M:Alarm!", "!x"}},
        CutCase{"QuoteAfterTheFirstCharacter", "Popnote.exe a\"b c\" d", {"ab c", "d"}},
        CutCase{"RunsOfBlanksAndEmptyPairs", "Popnote.exe  \"\" \t\"\"\"\"  x  \"\"", {"x"}},
        CutCase{"EmptyLine", "", {}}, CutCase{"ProgramNameOnly", "Popnote.exe", {}},
        CutCase{"TrailingBlanksGiveNothing", "Popnote.exe x   ", {"x"}}),
    [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST(CuttingDoubleByteTest, TrailBytesAreNeverBlanksOrQuotes) {
  FakePlatform platform;
  // Set before cutting, since the fake platform's stepping from character to character depends on
  // it.
  platform.is_lead_byte = IsShiftJisLeadByte;
  // 0x81 0x20 and 0x81 0x22 are whole characters: their trail bytes do not split or quote.
  EXPECT_EQ(Cut("Popnote.exe a\x81 b \"c\x81\"d\" e", platform),
            (std::vector<std::string>{"a\x81 b", "c\x81\"d", "e"}));
}

// The byte after 0x81 is the terminating zero here. It must end the line and not pass for a trail
// byte, or reading would go on beyond the text. Both the unquoted and the quoted path are tried.
TEST(CuttingDoubleByteTest, LeadByteBeforeTheEndStaysInItsToken) {
  FakePlatform platform;
  platform.is_lead_byte = IsShiftJisLeadByte;
  EXPECT_EQ(Cut("Popnote.exe ab\x81", platform), (std::vector<std::string>{"ab\x81"}));
  EXPECT_EQ(Cut("Popnote.exe \"ab\x81", platform), (std::vector<std::string>{"ab\x81"}));
}

TEST(ParameterAtTest, OutsideTheCountIsEmpty) {
  FakePlatform platform;
  const ParameterList list("Popnote.exe one two", platform);
  // Stops the test if the count is wrong, because 3 below is meant as the first index past the
  // end.
  ASSERT_EQ(list.ParameterCount(), 2);
  EXPECT_EQ(list.ParameterAt(-1), "");
  // The program's name is not a parameter.
  EXPECT_EQ(list.ParameterAt(0), "");
  EXPECT_EQ(list.ParameterAt(3), "");
  EXPECT_EQ(list.ParameterAt(2), "two");
}

TEST(ReadTokenTest, ReadsOneTokenAndStopsAtTheByteThatEndedIt) {
  FakePlatform platform;
  // The empty pair at 1 and 2 is skipped, the token starts at 4, its quoted blank is at 8, and the
  // blank at 12 ends it. The f is at 13 and the terminating zero at 14.
  const char* const line = " \"\" ab\"c d\"e f";
  const char* position = line;
  EXPECT_EQ(ReadToken(position, platform), "abc de");
  EXPECT_EQ(position, line + 12);
  EXPECT_EQ(ReadToken(position, platform), "f");
  // At the end of the line the result is empty and the position stays on the zero, so a further
  // call cannot run past it.
  EXPECT_EQ(ReadToken(position, platform), "");
  EXPECT_EQ(position, line + 14);
}

}  // namespace
}  // namespace popnote
