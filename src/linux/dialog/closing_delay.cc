#include "dialog/closing_delay.h"

namespace popnote {
namespace {

struct ClosingDelay {
  GtkDialog* dialog;
  guint timer = 0;
  bool over = false;
};

gboolean EndDelay(gpointer data) {
  auto* delay = static_cast<ClosingDelay*>(data);
  delay->timer = 0;
  delay->over = true;
  gtk_dialog_set_response_sensitive(delay->dialog, GTK_RESPONSE_OK, TRUE);
  // An insensitive button gives its focus away: Return and Enter must find OK again.
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(delay->dialog, GTK_RESPONSE_OK));
  return G_SOURCE_REMOVE;
}

gboolean StartDelay(GtkWidget*, GdkEvent*, gpointer data) {
  auto* delay = static_cast<ClosingDelay*>(data);
  if (!delay->over && delay->timer == 0) {
    delay->timer = g_timeout_add(kClosingDelayMilliseconds, EndDelay, delay);
  }
  return FALSE;
}

// Escape and the window's close button both come as a delete event, which the dialog
// answers with a response of its own before this is asked; true keeps the window.
gboolean RefuseDeleteDuringDelay(GtkWidget*, GdkEvent*, gpointer data) {
  return !static_cast<ClosingDelay*>(data)->over;
}

// Runs before the handler that ends the dialog's run, which it then never reaches.
void RefuseResponseDuringDelay(GtkDialog* dialog, gint, gpointer data) {
  if (!static_cast<ClosingDelay*>(data)->over) g_signal_stop_emission_by_name(dialog, "response");
}

void ForgetDelay(gpointer data) {
  auto* delay = static_cast<ClosingDelay*>(data);
  if (delay->timer != 0) g_source_remove(delay->timer);
  delete delay;
}

}  // namespace

void DelayClosing(GtkDialog* dialog) {
  auto* delay = new ClosingDelay{dialog};
  // Freed with the dialog, whose end also stops a timer still running.
  g_object_set_data_full(G_OBJECT(dialog), "popnote-closing-delay", delay, ForgetDelay);
  gtk_dialog_set_response_sensitive(dialog, GTK_RESPONSE_OK, FALSE);
  g_signal_connect(dialog, "map-event", G_CALLBACK(StartDelay), delay);
  g_signal_connect(dialog, "delete-event", G_CALLBACK(RefuseDeleteDuringDelay), delay);
  g_signal_connect(dialog, "response", G_CALLBACK(RefuseResponseDuringDelay), delay);
}

}  // namespace popnote
