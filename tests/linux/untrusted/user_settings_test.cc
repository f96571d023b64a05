#include "untrusted/user_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace popnote {
namespace {

using std::string_literals::operator""s;

TEST(UserSettingsTest, TheDisplaysTheAuthorityTheLocaleAndTheTimeZoneOnly) {
  const std::string block =
      "PATH=/usr/bin\0DISPLAY=:1\0LD_PRELOAD=/tmp/x.so\0XAUTHORITY=/home/a/.Xauthority\0"
      "GTK_MODULES=evil\0LANG=de_DE.UTF-8\0LANGUAGE=de:en\0LC_TIME=ja_JP.UTF-8\0LC_ALL=\0"
      "TZ=Europe/Berlin\0WAYLAND_DISPLAY=wayland-0\0DISPLAYX=no\0LCX=no\0LC_=no\0LC_X=no\0"
      "no equals sign\0DISPLAY\0HOME=/root\0WAYLAND_DISPLAYS=no\0XDG_SESSION_TYPE=wayland\0"s;
  const Environment expected = {"DISPLAY=:1",          "XAUTHORITY=/home/a/.Xauthority",
                                "LANG=de_DE.UTF-8",    "LANGUAGE=de:en",
                                "LC_TIME=ja_JP.UTF-8", "LC_ALL=",
                                "TZ=Europe/Berlin",    "WAYLAND_DISPLAY=wayland-0"};
  EXPECT_EQ(SettingsInBlock(block), expected);
  // The same without the last variable's zero, as a block cut short ends.
  EXPECT_EQ(SettingsInBlock("LANG=C\0DISPLAY=:2"s), (Environment{"LANG=C", "DISPLAY=:2"}));
  EXPECT_EQ(SettingsInBlock(""), Environment{});
  EXPECT_EQ(SettingsInList({"SHELL=/bin/sh", "DISPLAY=:0", "LC_CTYPE=C.UTF-8", "=x",
                            "TZ=UTC\0LANG=x"s, "LANG=C"}),
            (Environment{"DISPLAY=:0", "LC_CTYPE=C.UTF-8", "TZ=UTC", "LANG=C"}));
}

// However a user fills an environment, root keeps no more than one variable of each name,
// each no longer than a path: the first, as getenv finds it.
TEST(UserSettingsTest, EachNameOnceAndNoValueLongerThanAPath) {
  const std::string longest(kLongestSettingValue, 'x');
  const struct {
    const char* name;
    std::string block;
    Environment settings;
  } cases[] = {
      {"the first of a name", "TZ=UTC\0LANG=C\0TZ=Asia/Tokyo\0LANG=de\0"s, {"TZ=UTC", "LANG=C"}},
      {"empty, then set", "DISPLAY=\0DISPLAY=:1\0"s, {"DISPLAY="}},
      {"a name without its value, then set", "TZ\0TZ=UTC\0"s, {"TZ=UTC"}},
      {"the longest value", "XAUTHORITY=" + longest + "\0"s, {"XAUTHORITY=" + longest}},
      {"a value too long, then a short one",
       "XAUTHORITY=" + longest + "y\0XAUTHORITY=/a\0TZ=UTC\0"s,
       {"XAUTHORITY=/a", "TZ=UTC"}},
      {"a name too long for any setting", std::string(100000, 'L') + "=1\0LANG=C\0"s, {"LANG=C"}},
      {"thousands of locale variables",
       [] {
         std::string many;
         for (int index = 0; index < 5000; ++index) many += "LC_TIME=de_DE.UTF-8\0LC_=x\0"s;
         return many + "LC_CTYPE=C.UTF-8"s;
       }(),
       {"LC_TIME=de_DE.UTF-8", "LC_CTYPE=C.UTF-8"}},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(SettingsInBlock(test_case.block), test_case.settings) << test_case.name;
  }
}

// A block read from /proc comes in pieces: a variable cut between two of them, even inside
// its name or just before its zero, is read as if whole, and a value too long stays too
// long whatever follows in it.
TEST(UserSettingsTest, PiecesGiveWhatTheWholeBlockGives) {
  const std::string block = "PATH=/bin\0LANG=de_DE.UTF-8\0TZ="s +
                            std::string(kLongestSettingValue + 1, 'z') + "LC_ALL=forged" +
                            "\0DISPLAY=:3\0TZ=UTC\0LC_ALL=C\0LC_IDENTIFICATION=C\0"s;
  const Environment whole = SettingsInBlock(block);
  EXPECT_EQ(whole, (Environment{"LANG=de_DE.UTF-8", "DISPLAY=:3", "TZ=UTC", "LC_ALL=C",
                                "LC_IDENTIFICATION=C"}));
  for (const size_t size : {1, 2, 3, 7, 4096, 4097}) {
    SettingsReader reader;
    for (size_t start = 0; start < block.size(); start += size) {
      reader.Take(std::string_view(block).substr(start, size));
    }
    EXPECT_EQ(reader.Settings(), whole) << "pieces of " << size;
  }
}

TEST(UserSettingsTest, LocaleSettingsAreTheLocalesVariables) {
  for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME",
                           "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES", "LC_PAPER", "LC_NAME",
                           "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"}) {
    EXPECT_TRUE(IsLocaleSetting(name)) << name;
  }
  for (const char* name : {"TZ", "DISPLAY", "LC_", "LC_X", "LANGX", ""}) {
    EXPECT_FALSE(IsLocaleSetting(name)) << name;
  }
}

}  // namespace
}  // namespace popnote
