#pragma once
// Questions the backend itself asks the user, as dialogs modal to the app's window.

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "platform/web.h"

namespace quovan::gtk {

// Asks, on `parent`, whether `host` may capture what `type` names; `done` gets the answer once,
// when the dialog ends (closing it answers no).
void askMediaPermission(GtkWindow* parent, const std::string& host, platform::MediaCaptureType type,
                        std::function<void(bool allowed)> done);

}  // namespace quovan::gtk
