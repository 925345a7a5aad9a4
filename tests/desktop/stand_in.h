#pragma once
// What every stand-in desktop service (a notification service, a status watcher, a portal) does
// around its own D-Bus objects: take the session bus, and serve until the test sends SIGTERM.

#include <gio/gio.h>
#include <glib-unix.h>

#include <iostream>

namespace quovan::test::desktop {

// The session bus; nothing, after a line on stderr, where there is none.
inline GDBusConnection* standInBus() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::cerr << "no session bus: " << error->message << "\n";
        g_error_free(error);
    }
    return bus;
}

// Serves the bus until SIGTERM.
inline void serveUntilTerminated() {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(
        SIGTERM,
        [](gpointer l) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(l));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
}

}  // namespace quovan::test::desktop
