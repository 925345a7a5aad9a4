#pragma once
// A window manager may refuse a window's own move or resize (a tiling one always does); the X11
// conventions (ICCCM 4.1.5) then have it send the window a synthetic ConfigureNotify with the
// geometry it keeps. Some XWayland window managers send none (wlroots before 0.17: sway 1.7), and
// GTK 3, which stops drawing a window until its request is answered, leaves it black for good.
// After each of the app's own requests, once things had time to settle, the window is told its
// geometry as the window manager should have told it: an extra notice changes nothing.

#include <gtk/gtk.h>

#include "platform/gtk/gobject_ptr.h"

namespace quovan::gtk {

class ConfigureNotice {
  public:
    ConfigureNotice() = default;
    ConfigureNotice(const ConfigureNotice&) = delete;
    ConfigureNotice& operator=(const ConfigureNotice&) = delete;

    // The app has just asked for a move or resize of `toplevel`.
    void requested(GtkWidget* toplevel);

  private:
    void send();

    GtkWidget* toplevel_ = nullptr;
    SourceId soon_;
};

}  // namespace quovan::gtk
