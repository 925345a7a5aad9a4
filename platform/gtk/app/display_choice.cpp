/*
 * Settles whether GDK is held to X11, which has to happen before a display is opened. The facts
 * come from environment variables and, when both kinds of display are on offer and no backend is
 * named, from a short Wayland connection that lists the compositor's globals. displayBackendFor
 * judges them, and only an answer of X11 restricts GDK; otherwise its own choice stands.
 */
#include "platform/gtk/app/display_choice.h"

#include <gdk/gdk.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

#include "platform/gtk/rules/display_backend.h"

namespace quovan::gtk {

namespace {

// A variable set to nothing counts as not set.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// Asks the compositor for its globals: one round trip on a connection of our own, closed at once.
struct Globals {
    bool answered = false;
    bool layerShell = false;
};

Globals waylandGlobals() {
    Globals globals;
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return globals;
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
            if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) {
                static_cast<Globals*>(data)->layerShell = true;
            }
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry_add_listener(registry, &listener, &globals);
    // The round trip returns once the compositor has sent its globals, and the listener fills the
    // struct meanwhile. A negative result means the connection failed, so answered stays false.
    globals.answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return globals;
}

}  // namespace

void chooseDisplayBackend() {
    DisplaySession session;
    session.backendNamed = isSet("GDK_BACKEND");
    session.x11 = isSet("DISPLAY");
    // The connection is made only if both displays are on offer; otherwise wayland is left as
    // DisplaySession sets it.
    if (!session.backendNamed && session.x11 && isSet("WAYLAND_DISPLAY")) {
        const Globals globals = waylandGlobals();
        session.wayland = globals.answered;
        session.layerShell = globals.layerShell;
    }
    if (displayBackendFor(session) == DisplayBackend::x11) gdk_set_allowed_backends("x11");
}

}  // namespace quovan::gtk
