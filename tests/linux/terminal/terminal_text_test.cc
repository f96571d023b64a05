#include "terminal/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace popnote {
namespace {

constexpr char kHeader[] = "\r\n*** Pellarion ***\r\n\r\n";

TEST(TerminalTextTest, CaptionLineThenTheBoxWithTerminalLineEnds) {
  EXPECT_EQ(TerminalText("12/15/26 13:51:42\r\n\r\nMains power lost", "Pellarion"),
            std::string(kHeader) + "12/15/26 13:51:42\r\n\r\nMains power lost\r\n");
  EXPECT_EQ(TerminalText("Out of memory.\r\n", "Application Error"),
            "\r\n*** Application Error ***\r\n\r\nOut of memory.\r\n\r\n");
}

// What a message becomes on another user's terminal: nothing in it may act as a control
// sequence there.
TEST(TerminalTextTest, ControlCharactersAreShownHarmlessly) {
  const struct {
    std::string message;
    std::string shown;
  } cases[] = {
      {"plain text", "plain text"},
      {"a\nb", "a\r\nb"},
      {"a\r\nb", "a\r\nb"},
      {"a\r\n\r\nb", "a\r\n\r\nb"},
      {"a\rb", "a^Mb"},
      {"a\n\rb", "a\r\n^Mb"},
      {"a\r", "a^M"},
      {"\x1b[2J\x1b]0;title\x07", "^[[2J^[]0;title^G"},
      {"\x01\x08\x0b\x0c\x1f", "^A^H^K^L^_"},
      {"tab\there", "tab\there"},
      {"del\x7f", "del^?"},
      {"csi\xc2\x9b"
       "31m",
       "csiM-^[31m"},
      {"c1 \xc2\x80 \xc2\x9f", "c1 M-^@ M-^_"},
      {"nbsp\xc2\xa0ok", "nbsp\xc2\xa0ok"},
      {"Überlast – 電源異常 😀", "Überlast – 電源異常 😀"},
      {"latin-1 Stra\xdf"
       "e",
       "latin-1 Stra\xef\xbf\xbd"
       "e"},
      {"stray \x9b byte", "stray \xef\xbf\xbd byte"},
      {"lone \x80", "lone \xef\xbf\xbd"},
      {"cut short \xe2\x82", "cut short \xef\xbf\xbd\xef\xbf\xbd"},
      {std::string("zero\0byte", 9), "zero^@byte"},
      {"", ""},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(TerminalText(test_case.message, "Pellarion"),
              std::string(kHeader) + test_case.shown + "\r\n")
        << test_case.message;
  }
}

}  // namespace
}  // namespace popnote
