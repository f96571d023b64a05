// The dialog as a Wayland layer surface on the overlay layer, which the compositor draws
// above every window, fullscreen ones included.
#ifndef POPNOTE_LAYER_SURFACE_H_
#define POPNOTE_LAYER_SURFACE_H_

#include <gtk/gtk.h>

namespace popnote {

// Makes `dialog`, not yet shown, a layer surface on the overlay layer, centred on the
// output the compositor chooses (the focused one), taking the keyboard while it is up, with
// `caption` shown at its top, since the compositor gives a layer surface no title bar.
void PutOnOverlayLayer(GtkWindow* dialog, const char* caption);

}  // namespace popnote

#endif  // POPNOTE_LAYER_SURFACE_H_
