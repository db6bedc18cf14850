/*
 * Shows a GTK message dialog and reports the user's choice through a callback, without waiting for
 * it. The callback lives on the heap and belongs to the signal connection, so it is freed with the
 * dialog even if no response ever came.
 */
#include "message_dialog.h"

#include <gtk/gtk.h>

namespace vl::platform::linux_gtk {
namespace {

void onResponse(GtkDialog* dialog, int response, gpointer data) {
  auto* done = static_cast<std::function<void(bool)>*>(data);
  // Closing the dialog any other way (Escape, the window's close button) is not consent.
  bool accepted = response == GTK_RESPONSE_OK;
  // Destroying the dialog frees `done`, so take the callback out first.
  auto callback = std::move(*done);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Runs after the dialog is gone; the test matters because calling an empty std::function throws.
  if (callback) callback(accepted);
}

void deleteDone(gpointer data, GClosure* /*closure*/) {
  delete static_cast<std::function<void(bool)>*>(data);
}

}  // namespace

void presentMessageDialog(GtkWidget* parent, const MessageDialog& dialog, std::function<void(bool)> done) {
  // Custom buttons need both labels; with just one set, the dialog falls back to GTK's single OK
  // button.
  bool custom = dialog.okLabel && dialog.cancelLabel;
  auto type = dialog.kind == DialogKind::Error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO;
  // Texts go through "%s" so that a percent sign in them, as in "50% done", isn't read as a
  // format. If the parent is destroyed, the dialog goes too and done isn't called.
  GtkWidget* widget =
      gtk_message_dialog_new(parent ? GTK_WINDOW(parent) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, type,
                             custom ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s", dialog.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s", dialog.message.c_str());
  gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
  if (custom) {
    gtk_dialog_add_button(GTK_DIALOG(widget), dialog.cancelLabel->c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(widget), dialog.okLabel->c_str(), GTK_RESPONSE_OK);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
  g_signal_connect_data(widget, "response", G_CALLBACK(onResponse),
                        new std::function<void(bool)>(std::move(done)), deleteDone, GConnectFlags{});
  gtk_widget_show_all(widget);
}

}  // namespace vl::platform::linux_gtk
