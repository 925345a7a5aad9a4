#pragma once
// Which display GTK opens. Plain functions without GUI types, tested without a display.

namespace quovan::gtk {

// Which display GTK should open. On a Wayland desktop whose compositor cannot keep an edge panel
// above other windows (no layer-shell, as on GNOME), the window goes through XWayland, where the
// window manager honours positions, keep-above and activation; elsewhere GTK chooses. A backend
// the user named in GDK_BACKEND is always kept.
enum class DisplayBackend { asGtkChooses, x11 };
struct DisplaySession {
    bool backendNamed = false;  // GDK_BACKEND is set
    bool wayland = false;       // a Wayland compositor answered
    bool layerShell = false;    // and it offers layer-shell surfaces
    bool x11 = false;           // DISPLAY is set (XWayland, or an X server)
};
DisplayBackend displayBackendFor(const DisplaySession& session);

}  // namespace quovan::gtk
