#include "dialog/x_display_choice.h"

#include <gtest/gtest.h>

namespace popnote {
namespace {

constexpr char kGnomeCookie[] = "/run/user/1000/.mutter-Xwaylandauth.7Q2XZ1";

TEST(XDisplayChoiceTest, TheManagersDisplayThenXWaylandsNewestCookie) {
  const XDisplay none;
  const XDisplay own_without_cookie{":0", ""};
  const XDisplay managers{":0", kGnomeCookie};
  const struct {
    const char* name;
    XDisplay own;
    XDisplay managers;
    std::string xwayland_authority;
    std::vector<XDisplay> further;
  } cases[] = {
      {"WAYLAND_DISPLAY alone, GNOME's manager names XWayland",
       none,
       managers,
       kGnomeCookie,
       {managers}},
      {"DISPLAY without XWayland's cookie",
       own_without_cookie,
       none,
       kGnomeCookie,
       {{":0", kGnomeCookie}}},
      {"the manager's display with the environment's authority, then the cookie",
       {":1", "/home/ann/.Xauthority"},
       {":0", ""},
       kGnomeCookie,
       {{":0", "/home/ann/.Xauthority"}, {":1", kGnomeCookie}, {":0", kGnomeCookie}}},
      {"the manager says what the environment says: nothing further",
       managers,
       managers,
       kGnomeCookie,
       {}},
      {"no manager, no cookie: nothing further", own_without_cookie, none, "", {}},
      {"no cookie: only the manager's display",
       none,
       {":0", "/run/user/1000/xauth"},
       "",
       {{":0", "/run/user/1000/xauth"}}},
      {"nowhere a display: a cookie alone is no display", none, none, kGnomeCookie, {}},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(FurtherXDisplays(test_case.own, test_case.managers, test_case.xwayland_authority),
              test_case.further)
        << test_case.name;
  }
}

}  // namespace
}  // namespace popnote
