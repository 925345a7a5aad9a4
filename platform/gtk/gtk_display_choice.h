#pragma once
// Picks the display GTK opens, before it opens one (see displayBackendFor).

namespace quovan::gtk {

void chooseDisplayBackend();

// A Wayland launcher hands a new process its activation token as XDG_ACTIVATION_TOKEN; GTK 3
// forwards only DESKTOP_STARTUP_ID to the running instance, whose window then presents itself
// with it. So a second launch from a launcher raises the window where the compositor asks for
// a token (KDE, wlroots).
void forwardActivationToken();

}  // namespace quovan::gtk
