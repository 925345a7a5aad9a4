// Sheets on the window: the file chooser and the page's alerts, modal to it.

#include "platform/gtk/window/gtk_window.h"

namespace quovan::gtk {

// Turns a file choice or an alert into a GTK dialog that is shown without blocking, so both
// methods return before the user has answered. Each moves its `done` to the heap and ties that
// holder to the dialog's "response" signal, whose destroy notifier deletes it. The handler reads
// the answer, destroys the dialog and only then runs `done`, if it is not empty.
void GtkWindowImpl::beginOpenPanel(const platform::OpenPanelOptions& options,
                                   std::function<void(int, std::vector<std::string>)> done) {
    // The chooser picks either folders or files, so with canChooseDirectories set no file can be
    // opened.
    const bool folders = options.canChooseDirectories;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        nullptr, native(),
        folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), options.allowsMultipleSelection);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    auto* pending = new std::function<void(int, std::vector<std::string>)>(std::move(done));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
            auto* callback = static_cast<std::function<void(int, std::vector<std::string>)>*>(data);
            std::vector<std::string> urls;
            // Any other response leaves `urls` empty and is reported as 0.
            if (response == GTK_RESPONSE_ACCEPT) {
                GSList* list = gtk_file_chooser_get_uris(GTK_FILE_CHOOSER(d));
                for (GSList* i = list; i != nullptr; i = i->next) {
                    urls.emplace_back(static_cast<char*>(i->data));
                }
                // The list and its strings belong to the caller; `urls` already holds copies.
                g_slist_free_full(list, g_free);
            }
            // Moved to a local first, because the holder's life ends with the signal connection.
            const auto run = std::move(*callback);
            gtk_widget_destroy(GTK_WIDGET(d));  // frees the callback holder
            if (run) run(response == GTK_RESPONSE_ACCEPT ? platform::kModalResponseOK : 0, urls);
        }),
        pending,
        [](gpointer data, GClosure*) {
            delete static_cast<std::function<void(int, std::vector<std::string>)>*>(data);
        },
        GConnectFlags(0));
    gtk_widget_show(dialog);
}

void GtkWindowImpl::beginAlert(const platform::AlertSpec& alert, std::function<void(int)> done) {
    // Passing the text through "%s" keeps a percent sign in it from being read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(native(), GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                               GTK_BUTTONS_NONE, "%s", alert.messageText.c_str());
    std::vector<std::string> buttons = alert.buttons;
    // Keeps the count at least 1; with 0 the fallback index below would be -1.
    if (buttons.empty()) buttons.emplace_back("OK");
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // The response id is the button's position; GTK's own ids are negative, so they can't
        // clash.
        gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), int(i));
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    struct Pending {
        std::function<void(int)> done;
        int count;
    };
    auto* pending = new Pending{std::move(done), int(buttons.size())};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
            auto* p = static_cast<Pending*>(data);
            // Escape or the window's close button: the last button, the one that cancels.
            const int index = response >= 0 && response < p->count ? response : p->count - 1;
            const auto run = std::move(p->done);
            gtk_widget_destroy(GTK_WIDGET(d));
            if (run) run(platform::kAlertFirstButtonReturn + index);
        }),
        pending, [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); },
        GConnectFlags(0));
    gtk_widget_show(dialog);
}

}  // namespace quovan::gtk
