#include "dialog/wayland_offer.h"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

namespace popnote {
namespace {

constexpr char kLayerShellInterface[] = "zwlr_layer_shell_v1";

void NoteGlobal(void* offer, wl_registry*, uint32_t, const char* interface, uint32_t) {
  if (std::strcmp(interface, kLayerShellInterface) == 0) {
    static_cast<WaylandOffer*>(offer)->layer_shell = true;
  }
}

void IgnoreRemovedGlobal(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistryListener = {NoteGlobal, IgnoreRemovedGlobal};

}  // namespace

WaylandOffer AskWaylandCompositor() {
  WaylandOffer offer;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') return offer;
  wl_display* display = wl_display_connect(name);
  if (display == nullptr) return offer;
  wl_registry* registry = wl_display_get_registry(display);
  if (registry != nullptr) {
    wl_registry_add_listener(registry, &kRegistryListener, &offer);
    // One round trip brings every global the compositor announces.
    offer.connected = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
  }
  wl_display_disconnect(display);
  return offer;
}

}  // namespace popnote
