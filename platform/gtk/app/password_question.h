#pragma once
// The question for a user name and password that a proxy or the hub asks for, as a dialog modal
// to the app's window. The password goes from its hidden field straight to the caller, once, and
// the field is emptied right after: it is never copied, logged or kept here.

#include <gtk/gtk.h>

#include <functional>

#include "platform/web.h"

namespace quovan::gtk {

class PasswordQuestion {
  public:
    // The user's answer: both set when they signed in, both null when they cancelled. The
    // texts are valid only during the call.
    using Answer = std::function<void(const char* userName, const char* password)>;

    // Shows the question on `parent`; `answer` runs once, when the user ends it. The question
    // deletes itself as its dialog ends.
    static PasswordQuestion* ask(GtkWindow* parent,
                                 const platform::AuthenticationQuestion& question, Answer answer);
    // Ends the question without an answer (the engine withdrew the request, or the app ends).
    void close();

    PasswordQuestion(const PasswordQuestion&) = delete;
    PasswordQuestion& operator=(const PasswordQuestion&) = delete;

  private:
    PasswordQuestion(GtkWindow* parent, const platform::AuthenticationQuestion& question,
                     Answer answer);
    static void onResponse(GtkDialog* dialog, gint response, gpointer self);

    GtkWidget* dialog_ = nullptr;
    GtkEntry* userName_ = nullptr;
    GtkEntry* password_ = nullptr;
    Answer answer_;
};

}  // namespace quovan::gtk
