#include "dialog/dialog_backend.h"

namespace popnote {

std::vector<DialogBackend> BackendsToTry(const WaylandOffer& offer) {
  if (!offer.connected) return {DialogBackend::kX11};
  // GTK's connection may still fail where this one did not: X11 is then the way left.
  if (offer.layer_shell) return {DialogBackend::kLayerShell, DialogBackend::kX11};
  return {DialogBackend::kX11, DialogBackend::kWayland};
}

}  // namespace popnote
