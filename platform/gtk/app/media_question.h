#pragma once
// Questions the backend itself asks the user, as dialogs modal to the app's window.

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace quovan::gtk {

// Asks `question` (the core's words) on `parent`; `done` gets the answer once, when the dialog
// ends (closing it answers no).
void askMediaPermission(GtkWindow* parent, const std::string& question,
                        std::function<void(bool allowed)> done);

}  // namespace quovan::gtk
