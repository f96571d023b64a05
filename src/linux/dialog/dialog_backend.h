// How the dialog reaches the desktop, chosen from what the desktop's Wayland compositor
// announces, never from the desktop's name.
#ifndef POPNOTE_DIALOG_BACKEND_H_
#define POPNOTE_DIALOG_BACKEND_H_

#include <vector>

namespace popnote {

// What the Wayland compositor of WAYLAND_DISPLAY offers.
struct WaylandOffer {
  bool connected = false;    // WAYLAND_DISPLAY is set and its compositor answered
  bool layer_shell = false;  // it announces zwlr_layer_shell_v1
};

enum class DialogBackend {
  kLayerShell,  // a Wayland layer surface, on the overlay layer above every window
  kX11,         // an X window, kept above through the window manager (also XWayland's)
  kWayland,     // an ordinary Wayland window, which nothing keeps above others
};

// The ways to try, best first: the overlay layer where the compositor has one; else X11,
// whose window manager keeps a window above, and on a Wayland desktop without an X display
// an ordinary Wayland window, which is still seen. Without a Wayland compositor, X11 alone,
// as an X11 session always had it.
std::vector<DialogBackend> BackendsToTry(const WaylandOffer& offer);

}  // namespace popnote

#endif  // POPNOTE_DIALOG_BACKEND_H_
