#include "untrusted/box_report.h"

#include <algorithm>

namespace popnote {

std::string ReportedWhy(std::string_view report) {
  std::string why;
  for (const char byte : report.substr(0, std::min(report.find('\n'), kLongestBoxReport))) {
    why += byte >= 0x20 && byte < 0x7F ? byte : '?';
  }
  return why;
}

}  // namespace popnote
