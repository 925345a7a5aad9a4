#pragma once
// Brings one of our toplevels (the main window, the layer panel) in front with the keyboard,
// spending the token of the user's act on it where there is one.

#include <gtk/gtk.h>

#include "platform/activation.h"

namespace quovan::gtk {

// Wayland: GDK hands the display's startup id to the compositor (xdg-activation) at the window's
// next focus request, which the present makes; without one it asks for a token of its own, which
// KWin grants only to the app that is active already, wlroots only for a serial of the user's input
// in it. X11: the startup id names the launch the window ends (a launcher's feedback stops), and
// the time of the act, where it carries one, is the user's time of the present; otherwise the X
// server's current time, which window managers take as a fresh user action. The window is visible
// already (GTK presents an unmapped one without a focus request).
void presentWindow(GtkWindow* window, const platform::Activation& activation);

}  // namespace quovan::gtk
