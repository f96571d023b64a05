#include "dialog/x_display_choice.h"

#include <algorithm>

namespace popnote {
namespace {

void AddNew(const XDisplay& candidate, const XDisplay& own, std::vector<XDisplay>& displays) {
  if (candidate.display.empty() || candidate == own) return;
  if (std::find(displays.begin(), displays.end(), candidate) != displays.end()) return;
  displays.push_back(candidate);
}

}  // namespace

std::vector<XDisplay> FurtherXDisplays(const XDisplay& own, const XDisplay& managers,
                                       const std::string& xwayland_authority) {
  std::vector<XDisplay> displays;
  AddNew({managers.display, managers.authority.empty() ? own.authority : managers.authority}, own,
         displays);
  if (!xwayland_authority.empty()) {
    AddNew({own.display, xwayland_authority}, own, displays);
    AddNew({managers.display, xwayland_authority}, own, displays);
  }
  return displays;
}

}  // namespace popnote
