#include "dialog/platform_gtk.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "dialog/closing_delay.h"
#include "dialog/dialog_backend.h"
#include "dialog/display_server.h"
#include "dialog/layer_surface.h"
#include "dialog/line_ends.h"
#include "dialog/wayland_offer.h"
#include "dialog/x_display_choice.h"
#include "dialog/xwayland_cookie.h"
#include "dialog/xwayland_lookup.h"

namespace popnote {
namespace {

constexpr uint32_t kIconMask = 0xF0;
constexpr uint32_t kTopmost = 0x00040000;  // MB_TOPMOST: the popup has it, the failure report not

// The kind of message for the style's icon group, with the icon that shows it.
struct MessageKind {
  GtkMessageType type;
  const char* icon_name;  // null for no icon
};

MessageKind KindOf(uint32_t style) {
  switch (style & kIconMask) {
    case 0x10:
      return {GTK_MESSAGE_ERROR, "dialog-error"};
    case 0x20:
      return {GTK_MESSAGE_QUESTION, "dialog-question"};
    case 0x30:
      return {GTK_MESSAGE_WARNING, "dialog-warning"};
    case 0x40:
      return {GTK_MESSAGE_INFO, "dialog-information"};
    default:
      return {GTK_MESSAGE_OTHER, nullptr};
  }
}

// A message dialog names its kind but shows no icon unless it is given one; the call
// that gives it one is marked deprecated, yet it is the dialog's own place for it.
void ShowIcon(GtkWidget* dialog, const char* icon_name) {
  if (icon_name == nullptr) return;
  GtkWidget* image = gtk_image_new_from_icon_name(icon_name, GTK_ICON_SIZE_DIALOG);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_widget_show(image);
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Xlib takes the display and its authority from the environment as it connects; an unset
// or empty variable is its default.
void NameXDisplay(const XDisplay& display) {
  for (const auto& [name, value] :
       {std::pair{"DISPLAY", &display.display}, std::pair{"XAUTHORITY", &display.authority}}) {
    if (value->empty()) {
      unsetenv(name);
    } else {
      setenv(name, value->c_str(), 1);
    }
  }
}

// Xlib says on standard error why a display did not open. On a Wayland desktop that is no
// fault while another way may still show the box, so a try there says nothing.
template <typename Try>
bool Quietly(Try attempt) {
  std::fflush(stderr);
  const int kept = dup(STDERR_FILENO);
  const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (kept < 0 || nothing < 0 || dup2(nothing, STDERR_FILENO) < 0) {
    if (kept >= 0) close(kept);
    if (nothing >= 0) close(nothing);
    return attempt();
  }
  close(nothing);
  const bool succeeded = attempt();
  std::fflush(stderr);
  dup2(kept, STDERR_FILENO);
  close(kept);
  return succeeded;
}

gboolean CallWhenMapped(GtkWidget*, GdkEvent*, gpointer shown) {
  reinterpret_cast<void (*)()>(shown)();
  return FALSE;
}

}  // namespace

bool GtkPlatform::OpenDisplay() {
  if (!display_open_) display_open_ = OpenFirstBackend();
  return *display_open_;
}

bool GtkPlatform::OpensAllowedServer() {
  if (!only_root_or_own_server_) return true;
  // GDK alone opens the display, which GTK then takes as it is: GTK would load what the
  // server's settings name as it starts.
  if (!gdk_init_check(nullptr, nullptr)) return false;
  GdkDisplay* display = gdk_display_get_default();
  if (ServerIsRootOrOwn(display)) return true;
  refused_a_server_ = true;
  gdk_display_close(display);
  return false;
}

bool GtkPlatform::OpenBackend(const char* name) {
  // GTK opens its display again after a failed try, with the backends allowed then.
  gdk_set_allowed_backends(name);
  return OpensAllowedServer() && gtk_init_check(nullptr, nullptr);
}

bool GtkPlatform::OpenXDisplay(bool on_wayland_desktop) {
  if (!on_wayland_desktop) return OpenBackend("x11");
  const auto open_x11 = [this] { return OpenBackend("x11"); };
  if (Quietly(open_x11)) return true;
  const XDisplay own{Variable("DISPLAY"), Variable("XAUTHORITY")};
  const std::string runtime_folder = RuntimeFolder();
  for (const XDisplay& display : FurtherXDisplays(own, ManagersXDisplay(runtime_folder),
                                                  NewestXWaylandAuthority(runtime_folder))) {
    NameXDisplay(display);
    if (Quietly(open_x11)) return true;
  }
  // Whatever takes the box on from here gets the environment as it came.
  NameXDisplay(own);
  return false;
}

bool GtkPlatform::OpenFirstBackend() {
  const WaylandOffer offer = AskWaylandCompositor();
  for (const DialogBackend backend : BackendsToTry(offer)) {
    const bool opened =
        backend == DialogBackend::kX11 ? OpenXDisplay(offer.connected) : OpenBackend("wayland");
    if (opened) {
      on_overlay_layer_ = backend == DialogBackend::kLayerShell;
      return true;
    }
  }
  return false;
}

// Without a display there is no bell to ring. On Wayland GTK asks the compositor to ring
// it, which only those with GTK's own protocol (GNOME's) can be asked.
void GtkPlatform::Beep() {
  if (!OpenDisplay()) return;
  GdkDisplay* display = gdk_display_get_default();
  gdk_display_beep(display);
  gdk_display_flush(display);
}

void GtkPlatform::ShowMessageBox(const char* text, const char* caption, uint32_t style) {
  // GTK takes UTF-8 only: a byte that starts no character is shown as a replacement mark.
  gchar* valid_text = g_utf8_make_valid(text, -1);
  UseLinuxLineEnds(valid_text);
  if (!OpenDisplay()) {
    unshown_box_.reset(valid_text);
    return;
  }
  // The text goes in as an argument of "%s", so it is shown as written, never as markup.
  const MessageKind kind = KindOf(style);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, kind.type, GTK_BUTTONS_OK,
                                             "%s", valid_text);
  g_free(valid_text);
  ShowIcon(dialog, kind.icon_name);
  gtk_window_set_title(GTK_WINDOW(dialog), caption);
  // Kept above by the X window manager, or on the overlay layer of a Wayland compositor
  // that has one; the failure report is an ordinary window either way.
  const bool topmost = (style & kTopmost) != 0;
  gtk_window_set_keep_above(GTK_WINDOW(dialog), topmost);
  if (topmost && on_overlay_layer_) PutOnOverlayLayer(GTK_WINDOW(dialog), caption);
  DelayClosing(GTK_DIALOG(dialog));
  if (when_shown_ != nullptr) {
    g_signal_connect(dialog, "map-event", G_CALLBACK(CallWhenMapped),
                     reinterpret_cast<gpointer>(when_shown_));
  }
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Lets the display take the window down before the program goes on or ends.
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace popnote
