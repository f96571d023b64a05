#include "icon_style.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace popnote {
namespace {

struct IconCase {
  std::string icon_text;
  uint32_t style;
};

void PrintTo(const IconCase& icon_case, std::ostream* out) {
  *out << '"' << icon_case.icon_text << '"';
}

class IconStyleTest : public testing::TestWithParam<IconCase> {};

TEST_P(IconStyleTest, GivesTheStyle) {
  EXPECT_EQ(MessageBoxStyle(IconNumber(GetParam().icon_text)), GetParam().style);
}

INSTANTIATE_TEST_SUITE_P(Icons, IconStyleTest,
                         testing::Values(IconCase{"16", 0x40010}, IconCase{"32", 0x40020},
                                         IconCase{"48", 0x40030}, IconCase{"64", 0x40040},
                                         IconCase{"$30", 0x40030}, IconCase{"0x30", 0x40030},
                                         IconCase{"0", 0x40000}, IconCase{"80", 0x40050},
                                         // 49 AND 0xF0 is the exclamation mark.
                                         IconCase{"49", 0x40030}, IconCase{"$3F", 0x40030},
                                         // Only the icon group is taken from the number.
                                         IconCase{"17", 0x40010}, IconCase{"256", 0x40000},
                                         IconCase{"-1", 0x400F0}, IconCase{"-2147483648", 0x40000},
                                         IconCase{"$7FFFFFFF", 0x400F0}));

INSTANTIATE_TEST_SUITE_P(NotNumbers, IconStyleTest,
                         testing::Values(IconCase{"", 0x40000}, IconCase{"abc", 0x40000},
                                         IconCase{"16a", 0x40000}, IconCase{"1 6", 0x40000},
                                         IconCase{"2147483648", 0x40000},
                                         IconCase{"$100000000", 0x40000}, IconCase{"+", 0x40000},
                                         IconCase{"$", 0x40000}, IconCase{"/M:x", 0x40000}));

TEST(IconNumberTest, NotANumberIsZero) {
  EXPECT_EQ(IconNumber("48"), 48);
  EXPECT_EQ(IconNumber("-$FFFFFFFF"), 1);
  EXPECT_EQ(IconNumber("00x10"), 0);
  EXPECT_EQ(IconNumber(""), 0);
}

TEST(MessageBoxStyleTest, DropsEveryBitOutsideTheIconGroup) {
  // Buttons, default button, modality and the like cannot be chosen by the caller.
  EXPECT_EQ(MessageBoxStyle(0x0004331F), 0x40010u);
  EXPECT_EQ(MessageBoxStyle(static_cast<int32_t>(0xFFFFFF0Fu)), 0x40000u);
  EXPECT_EQ(MessageBoxStyle(0x40000), 0x40000u);
}

}  // namespace
}  // namespace popnote
