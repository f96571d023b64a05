#include "posix/utf8_stepping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace popnote {
namespace {

// The lengths of the characters that stepping finds in `text`, front to back.
std::vector<size_t> CharacterLengths(const std::string& text) {
  std::vector<size_t> lengths;
  const char* position = text.c_str();
  while (*position != '\0') {
    const char* next = NextUtf8Char(position);
    lengths.push_back(static_cast<size_t>(next - position));
    position = next;
  }
  return lengths;
}

struct SteppingCase {
  const char* name;
  std::string text;
  std::vector<size_t> lengths;
};

void PrintTo(const SteppingCase& stepping_case, std::ostream* out) { *out << stepping_case.name; }

class Utf8SteppingTest : public testing::TestWithParam<SteppingCase> {};

TEST_P(Utf8SteppingTest, StepsByWholeSequences) {
  EXPECT_EQ(CharacterLengths(GetParam().text), GetParam().lengths);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8SteppingTest,
    testing::Values(SteppingCase{"Ascii", "a /", {1, 1, 1}},
                    SteppingCase{"TwoBytes", "\xC3\xA9x", {2, 1}},
                    SteppingCase{"ThreeBytes", "\xE9\x9B\xBB\xE6\xBA\x90", {3, 3}},
                    // The highest lead byte of three, and the lowest and highest of two.
                    SteppingCase{"FullWidthExclamationMark", "\xEF\xBC\x81", {3}},
                    SteppingCase{"LowestAndHighestTwoByteLeads", "\xC2\x80\xDF\xBF", {2, 2}},
                    // The edges of the second byte's range for each lead byte.
                    SteppingCase{"LowestAfterE0", "\xE0\xA0\x80", {3}},
                    SteppingCase{"OverlongBelowE0sRange", "\xE0\x9F\xBF", {1, 1, 1}},
                    SteppingCase{"LastBeforeTheSurrogates", "\xED\x9F\xBF", {3}},
                    SteppingCase{"LowestThreeByteLeadOfTheFullRange", "\xE1\x80\x80", {3}},
                    SteppingCase{"LowestAfterF0", "\xF0\x90\x80\x80", {4}},
                    SteppingCase{"OverlongBelowF0sRange", "\xF0\x8F\xBF\xBF", {1, 1, 1, 1}},
                    SteppingCase{
                        "FourByteLeadsOfTheFullRange", "\xF1\x80\x80\x80\xF3\xBF\xBF\xBF", {4, 4}},
                    SteppingCase{"ThirdByteAboveTheContinuations", "\xE1\x80\xC0", {1, 1, 1}},
                    SteppingCase{"FourBytes", "\xF0\x9F\x98\x80!", {4, 1}},
                    SteppingCase{"HighestCodePoint", "\xF4\x8F\xBF\xBF", {4}},
                    SteppingCase{"StrayContinuationByte", "\x80\xBF", {1, 1}},
                    SteppingCase{"OverlongTwoBytes", "\xC0\x80\xC1\xBF", {1, 1, 1, 1}},
                    SteppingCase{"OverlongThreeBytes", "\xE0\x80\x80", {1, 1, 1}},
                    SteppingCase{"Surrogate", "\xED\xA0\x80", {1, 1, 1}},
                    SteppingCase{"AboveTheLastCodePoint", "\xF4\x90\x80\x80", {1, 1, 1, 1}},
                    SteppingCase{"ByteThatStartsNothing", "\xF5\xFF", {1, 1}},
                    SteppingCase{"CutShortByAnotherCharacter",
                                 "\xE9\x9B"
                                 "a",
                                 {1, 1, 1}},
                    SteppingCase{"CutShortByTheEnd", "\xF0\x9F\x98", {1, 1, 1}},
                    // A latin-1 text: each accented byte stands alone.
                    SteppingCase{"Latin1",
                                 "Stra\xDF"
                                 "e",
                                 {1, 1, 1, 1, 1, 1}}));

TEST(Utf8SteppingTest, StaysOnTheTerminatingZero) {
  const char text[] = "";
  EXPECT_EQ(NextUtf8Char(text), text);
}

// The text a box gets where no dialog shows it: GTK's rule, each byte that starts no
// character replaced, the rest kept byte for byte.
TEST(ValidUtf8Test, ReplacesEachByteThatStartsNoCharacter) {
  const struct {
    std::string text;
    std::string valid;
  } cases[] = {
      {"", ""},
      {"Mains power lost\r\n", "Mains power lost\r\n"},
      {"\xC3\xA9t\xC3\xA9 \xE9\x9B\xBB \xF0\x9F\x94\x8B",
       "\xC3\xA9t\xC3\xA9 \xE9\x9B\xBB \xF0\x9F\x94\x8B"},
      {"a\xFFz", "a\xEF\xBF\xBDz"},
      {"\x80\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      // A sequence cut short: its lead byte and each of its continuation bytes.
      {"\xE9\x9Bx", "\xEF\xBF\xBD\xEF\xBF\xBDx"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong slash
      {"\x7F\x01", "\x7F\x01"},
  };
  for (const auto& test : cases) EXPECT_EQ(ValidUtf8(test.text.c_str()), test.valid) << test.text;
}

}  // namespace
}  // namespace popnote
