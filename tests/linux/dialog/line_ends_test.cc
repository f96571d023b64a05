#include "dialog/line_ends.h"

#include <gtest/gtest.h>

#include <string>

namespace popnote {
namespace {

std::string Converted(std::string text) {
  UseLinuxLineEnds(text.data());
  return text.c_str();
}

TEST(LineEndsTest, EachCrLfBecomesLf) {
  const struct {
    std::string text;
    std::string converted;
  } cases[] = {
      {"12/15/2026 12:55:25 PM\r\n\r\nMains power lost",
       "12/15/2026 12:55:25 PM\n\nMains power lost"},
      {"Out of memory.\r\n", "Out of memory.\n"},
      {"\r\n", "\n"},
      {"\r\r\n", "\r\n"},
      {"a\rb\n\rc\r", "a\rb\n\rc\r"},
      {"line 1\nline 2", "line 1\nline 2"},
      {"", ""},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(Converted(test_case.text), test_case.converted) << test_case.text;
  }
}

}  // namespace
}  // namespace popnote
