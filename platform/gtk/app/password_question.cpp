/*
 * Asks for a user name and password in a modal dialog and hands them to a callback, or two nulls
 * when the user cancels. The object owns itself: the dialog's destroy signal deletes it, whether
 * the end comes from a response, from close() or from the parent window. Whoever uses answer_
 * first takes it out, so the later steps of the same ending find it empty and stay silent.
 */
#include "platform/gtk/app/password_question.h"

#include <utility>

namespace quovan::gtk {

namespace {

GtkWidget* fieldLabel(const char* mnemonic, GtkWidget* field) {
    GtkWidget* label = gtk_label_new_with_mnemonic(mnemonic);
    gtk_label_set_xalign(GTK_LABEL(label), 1);
    // Also the field's name for screen readers.
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), field);
    return label;
}

}  // namespace

// The pointer is lent, not owned: it is good only until the dialog ends, and the caller must not
// delete it.
PasswordQuestion* PasswordQuestion::ask(GtkWindow* parent,
                                        const platform::AuthenticationQuestion& question,
                                        Answer answer) {
    return new PasswordQuestion(parent, question, std::move(answer));
}

PasswordQuestion::PasswordQuestion(GtkWindow* parent,
                                   const platform::AuthenticationQuestion& question, Answer answer)
    : answer_(std::move(answer)) {
    dialog_ = gtk_dialog_new_with_buttons(
        question.title.c_str(), parent,
        GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_Cancel",
        GTK_RESPONSE_CANCEL, "_Sign In", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_ACCEPT);
    gtk_window_set_resizable(GTK_WINDOW(dialog_), FALSE);

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 12);

    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-password", GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    gtk_grid_attach(GTK_GRID(grid), icon, 0, 0, 1, 2);

    // Plain text, never markup: the realm is the asker's own words.
    GtkWidget* message = gtk_label_new(question.message.c_str());
    PangoAttrList* bold = pango_attr_list_new();
    pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(message), bold);
    pango_attr_list_unref(bold);
    gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(message), 50);
    gtk_label_set_xalign(GTK_LABEL(message), 0);
    gtk_grid_attach(GTK_GRID(grid), message, 1, 0, 2, 1);
    // The next free row. With a detail text it takes row 1, the user name 2 and the password 3;
    // without one the two fields take rows 1 and 2.
    int row = 1;
    if (!question.detail.empty()) {
        GtkWidget* detail = gtk_label_new(question.detail.c_str());
        gtk_label_set_line_wrap(GTK_LABEL(detail), TRUE);
        gtk_label_set_max_width_chars(GTK_LABEL(detail), 50);
        gtk_label_set_xalign(GTK_LABEL(detail), 0);
        gtk_grid_attach(GTK_GRID(grid), detail, 1, row++, 2, 1);
    }

    userName_ = GTK_ENTRY(gtk_entry_new());
    gtk_entry_set_text(userName_, question.userName.c_str());
    gtk_entry_set_input_purpose(userName_, GTK_INPUT_PURPOSE_FREE_FORM);
    gtk_widget_set_hexpand(GTK_WIDGET(userName_), TRUE);
    gtk_grid_attach(GTK_GRID(grid), fieldLabel("_User name", GTK_WIDGET(userName_)), 1, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), GTK_WIDGET(userName_), 2, row++, 1, 1);

    password_ = GTK_ENTRY(gtk_entry_new());
    gtk_entry_set_visibility(password_, FALSE);
    gtk_entry_set_input_purpose(password_, GTK_INPUT_PURPOSE_PASSWORD);
    // Return in this field presses the default button, Sign In.
    gtk_entry_set_activates_default(password_, TRUE);
    gtk_grid_attach(GTK_GRID(grid), fieldLabel("_Password", GTK_WIDGET(password_)), 1, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), GTK_WIDGET(password_), 2, row++, 1, 1);

    // Return in the user name goes on to the password, as in a sign-in form.
    g_signal_connect_swapped(userName_, "activate", G_CALLBACK(gtk_widget_grab_focus), password_);

    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog_))), grid);
    g_signal_connect(dialog_, "response", G_CALLBACK(onResponse), this);
    // However the dialog goes (with its window, too), the caller hears the end once: a question
    // that goes without an answer counts as cancelled.
    g_signal_connect(dialog_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* self = static_cast<PasswordQuestion*>(data);
                         // Still set only if neither a response nor close() came first, as when
                         // the parent window takes the dialog with it.
                         if (auto run = std::exchange(self->answer_, nullptr))
                             run(nullptr, nullptr);
                         delete self;
                     }),
                     this);
    gtk_widget_show_all(dialog_);
    // Starts where typing is needed: in the password if a user name was supplied, else in the user
    // name.
    gtk_widget_grab_focus(question.userName.empty() ? GTK_WIDGET(userName_)
                                                    : GTK_WIDGET(password_));
}

void PasswordQuestion::onResponse(GtkDialog*, gint response, gpointer data) {
    auto* self = static_cast<PasswordQuestion*>(data);
    // Taken out before it runs, so that the destroy handler cannot answer a second time.
    if (auto run = std::exchange(self->answer_, nullptr)) {
        if (response == GTK_RESPONSE_ACCEPT) {
            // Both texts belong to the entries, so the answer must run before close() empties and
            // destroys them.
            run(gtk_entry_get_text(self->userName_), gtk_entry_get_text(self->password_));
        } else {
            run(nullptr, nullptr);
        }
    }
    self->close();
}

void PasswordQuestion::close() {
    // Dropped first, so the destroy handler finds no callback: a question closed by its caller
    // ends without an answer.
    answer_ = nullptr;
    // GTK wipes a field's text as it lets it go.
    gtk_entry_set_text(password_, "");
    gtk_widget_destroy(dialog_);  // deletes this
}

}  // namespace quovan::gtk
