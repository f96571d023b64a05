#include "untrusted/box_report.h"

#include <gtest/gtest.h>

#include <string>

namespace popnote {
namespace {

using std::string_literals::operator""s;

// A dialog runs its user's code, which may write anything on its report's pipe: root's log
// gets one line of printable ASCII of it, never a control character for root's terminal.
TEST(BoxReportTest, WhyIsOneLineOfPrintableAscii) {
  const struct {
    std::string report;
    std::string why;
  } cases[] = {
      {"cannot open the X display\n", "cannot open the X display"},
      {"its display's server is neither root's nor its user's\n",
       "its display's server is neither root's nor its user's"},
      {"no line end", "no line end"},
      {"first\nsecond\n", "first"},
      {"\x1b]0;owned\x07\x1b[2J", "?]0;owned??[2J"},
      {"tab\there\r", "tab?here?"},
      {"unit\x1fseparator ~ tilde", "unit?separator ~ tilde"},
      {"\xc3\x9b \x9b del\x7f", "?? ? del?"},
      {"zero\0byte"s, "zero?byte"},
      {std::string(kLongestBoxReport + 50, 'x'), std::string(kLongestBoxReport, 'x')},
      {"", ""},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(ReportedWhy(test_case.report), test_case.why) << test_case.report;
  }
}

}  // namespace
}  // namespace popnote
