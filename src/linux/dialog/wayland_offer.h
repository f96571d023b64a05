// Asks the Wayland compositor of WAYLAND_DISPLAY what it offers, before GTK is started with
// the backend that this decides.
#ifndef POPNOTE_WAYLAND_OFFER_H_
#define POPNOTE_WAYLAND_OFFER_H_

#include "dialog/dialog_backend.h"

namespace popnote {

// Connects to the compositor that WAYLAND_DISPLAY names and reads the globals it announces;
// not connected when the variable is unset or empty (libwayland would then try
// "wayland-0", which is no display of this session's) or the compositor does not answer.
WaylandOffer AskWaylandCompositor();

}  // namespace popnote

#endif  // POPNOTE_WAYLAND_OFFER_H_
