/*
 * Asks a yes or no question in a modal dialog without blocking: the call returns once the dialog
 * is shown, and the answer comes later from the main loop.
 */
#include "platform/gtk/app/media_question.h"

namespace quovan::gtk {

void askMediaPermission(GtkWindow* parent, const std::string& question,
                        std::function<void(bool)> done) {
    // The question goes in as an argument to "%s", so a percent sign in it stays text.
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Don\u2019t Allow", GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Allow", GTK_RESPONSE_ACCEPT);
    // The safe answer is the one a stray Return gives.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    // On the heap because the signal outlives this call; the connection's destroy notify deletes
    // it.
    auto* pending = new std::function<void(bool)>(std::move(done));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
            auto* callback = static_cast<std::function<void(bool)>*>(data);
            // Moved out first, as the holder goes with the dialog. The dialog is then gone before
            // the answer runs, and any response but Allow, closing included, counts as no.
            const auto run = std::move(*callback);
            gtk_widget_destroy(GTK_WIDGET(d));  // frees the holder
            if (run) run(response == GTK_RESPONSE_ACCEPT);
        }),
        pending,
        [](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
        GConnectFlags(0));
    gtk_widget_show(dialog);
}

}  // namespace quovan::gtk
