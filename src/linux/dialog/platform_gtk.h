// The platform on a Linux desktop: the box is a GTK 3 message dialog, on the overlay layer
// of a Wayland compositor that offers one, else on the X display (XWayland's on a Wayland
// desktop), else an ordinary Wayland window (dialog_backend.h). When no display can be
// opened, the box's text is kept for the caller to take elsewhere.
#ifndef POPNOTE_PLATFORM_GTK_H_
#define POPNOTE_PLATFORM_GTK_H_

#include <glib.h>

#include <memory>
#include <optional>

#include "posix/platform_posix.h"

namespace popnote {

class GtkPlatform : public PosixPlatform {
 public:
  using PosixPlatform::PosixPlatform;

  void Beep() override;
  void ShowMessageBox(const char* text, const char* caption, uint32_t style) override;

  // Called once the dialog's window is on the screen.
  void WhenShown(void (*shown)()) { when_shown_ = shown; }

  // Shows the box only on a display whose server runs as root or as this process's user
  // (display_server.h); any other is taken for one that cannot be opened.
  void OnlyOnRootsOrOwnServer() { only_root_or_own_server_ = true; }

  // Whether a display was opened but refused, as its server is another user's.
  bool RefusedAServer() const { return refused_a_server_; }

  // The text of the box that could not be shown for want of a display (valid UTF-8, lines
  // ended by LF); null when every box was shown.
  const char* UnshownBox() const { return unshown_box_.get(); }

 private:
  // The display is opened at the first beep or box, so that a run with nothing to show
  // needs none. False when none can be opened.
  bool OpenDisplay();
  // The first of the backends to try whose display opens; false when none does.
  bool OpenFirstBackend();
  // Whether GDK's backend `name` ("x11", "wayland") opens the display, and may take it.
  bool OpenBackend(const char* name);
  // Whether an X display opens: the environment's, and on a Wayland desktop also
  // XWayland's where the environment does not name it (x_display_choice.h).
  bool OpenXDisplay(bool on_wayland_desktop);
  // Whether the display that GDK opens with the backends now allowed may be taken.
  bool OpensAllowedServer();

  std::optional<bool> display_open_;
  bool on_overlay_layer_ = false;
  bool only_root_or_own_server_ = false;
  bool refused_a_server_ = false;
  void (*when_shown_)() = nullptr;
  std::unique_ptr<gchar, decltype(&g_free)> unshown_box_{nullptr, &g_free};
};

}  // namespace popnote

#endif  // POPNOTE_PLATFORM_GTK_H_
