#include "dialog/dialog_backend.h"

#include <gtest/gtest.h>

namespace popnote {
namespace {

TEST(DialogBackendTest, TheOverlayLayerWhereOfferedElseX11ThenAPlainWaylandWindow) {
  constexpr DialogBackend kLayerShell = DialogBackend::kLayerShell;
  constexpr DialogBackend kX11 = DialogBackend::kX11;
  constexpr DialogBackend kWayland = DialogBackend::kWayland;
  const struct {
    const char* name;
    WaylandOffer offer;
    std::vector<DialogBackend> backends;
  } cases[] = {
      {"no Wayland compositor: X11 as ever", {false, false}, {kX11}},
      {"a compositor with the overlay layer", {true, true}, {kLayerShell, kX11}},
      {"a compositor without it (GNOME)", {true, false}, {kX11, kWayland}},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(BackendsToTry(test_case.offer), test_case.backends) << test_case.name;
  }
}

}  // namespace
}  // namespace popnote
