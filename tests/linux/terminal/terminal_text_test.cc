#include "terminal/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace popnote {
namespace {

constexpr char kHeader[] = "\r\n*** Pellarion ***\r\n\r\n";

TEST(TerminalTextTest, CaptionLineThenTheBoxWithTerminalLineEnds) {
  EXPECT_EQ(TerminalText("12/15/26 13:51:42\r\n\r\nMains power lost", "Pellarion", true),
            std::string(kHeader) + "12/15/26 13:51:42\r\n\r\nMains power lost\r\n");
  EXPECT_EQ(TerminalText("Out of memory.\r\n", "Application Error", true),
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
    EXPECT_EQ(TerminalText(test_case.message, "Pellarion", true),
              std::string(kHeader) + test_case.shown + "\r\n")
        << test_case.message;
  }
}

// A terminal that does not take UTF-8 would read a byte from 0x80 to 0x9F as a control,
// even inside a valid character: such a terminal gets only bytes below 0x80.
TEST(TerminalTextTest, TerminalWithoutUtf8GetsAsciiOnly) {
  const struct {
    std::string message;
    std::string shown;
  } cases[] = {
      {"plain text", "plain text"},
      {"\xc3\x9b and \xc4\x9d", "? and ?"},  // Û and ĝ: 9B is CSI, 9D OSC
      {"csi\xc2\x9b"
       "31m",
       "csi?31m"},                                     // U+009B itself
      {"Überlast – 電源異常 😀", "?berlast ? ???? ?"},  // one ? for each character
      {"stray \x9b byte", "stray ? byte"},
      {"lone \x80", "lone ?"},
      {"cut short \xe2\x82", "cut short ??"},
      {"\x1b[2J tab\tdel\x7f", "^[[2J tab\tdel^?"},
  };
  for (const auto& test_case : cases) {
    const std::string text = TerminalText(test_case.message, "Pellarion", false);
    EXPECT_EQ(text, std::string(kHeader) + test_case.shown + "\r\n") << test_case.message;
    for (const char byte : text) EXPECT_LT(static_cast<unsigned char>(byte), 0x80) << text;
  }
}

TEST(TerminalTextTest, LocaleIsUtf8ByItsCharacterSet) {
  const struct {
    const char* name;
    bool utf8;
  } cases[] = {
      {"de_DE.UTF-8", true}, {"en_US.utf8", true},
      {"C.UTF-8", true},     {"sr_RS.UTF-8@latin", true},
      {"ja_JP.Utf_8", true}, {"de_DE.ISO-8859-1", false},
      {"de_DE@euro", false}, {"ru_RU.KOI8-R", false},
      {"C", false},          {"POSIX", false},
      {"", false},           {"en_US", false},
      {"x.UTF-8x", false},   {"de_DE.UTF-16", false},
      {"UTF-8", false},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(LocaleIsUtf8(test_case.name), test_case.utf8) << test_case.name;
  }
}

}  // namespace
}  // namespace popnote
