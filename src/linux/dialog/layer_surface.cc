#include "dialog/layer_surface.h"

#include <gtk-layer-shell.h>

namespace popnote {
namespace {

// A title bar of GTK's own at the top of the dialog, with the caption and a close button,
// as a window manager would have framed it.
void ShowCaption(GtkWindow* dialog, const char* caption) {
  GtkWidget* title_bar = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(title_bar), caption);
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(title_bar), TRUE);
  gtk_widget_show(title_bar);
  GtkBox* content = GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog)));
  gtk_box_pack_start(content, title_bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(content, title_bar, 0);
}

}  // namespace

void PutOnOverlayLayer(GtkWindow* dialog, const char* caption) {
  gtk_layer_init_for_window(dialog);
  gtk_layer_set_namespace(dialog, "popnote");
  // Without anchors the surface is centred; without a monitor the compositor places it on
  // the output it chooses, the focused one.
  gtk_layer_set_layer(dialog, GTK_LAYER_SHELL_LAYER_OVERLAY);
  // Return, Enter and Escape reach the dialog at once, without a click on it first.
  gtk_layer_set_keyboard_mode(dialog, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
  ShowCaption(dialog, caption);
}

}  // namespace popnote
