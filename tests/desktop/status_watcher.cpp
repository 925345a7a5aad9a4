// A StatusNotifierWatcher for the tests, the part of a desktop's status area that items and hosts
// register with: owns org.kde.StatusNotifierWatcher on the session bus and writes what happens as
// JSON lines to the file named by its argument. With --host a status area (a host) is there from
// the start; SIGUSR1 makes one register, SIGUSR2 unregister, with the watcher's signals. SIGHUP
// ends the status area as a tray turned off does: its host unregisters and the watcher leaves the
// bus at once (it releases the name, {"left":true}), and serves nothing more until SIGTERM. It
// writes {"ready":true} once it owns the name.
//   usage: quovan-status-watcher LOG [--host]

#include <gio/gio.h>
#include <glib-unix.h>

#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "stand_in.h"

namespace {

// Answers D-Bus calls for one object from a single Watcher that lives on main's stack and is
// handed to each callback as its user data. Method calls, property reads and the two user signals
// all arrive through the main loop, so they run one after another and share the state without
// locks. Changes to that state are announced on the bus and then logged. The object is registered
// before the name is requested, so a client that sees the name finds the object behind it.
constexpr const char* kName = "org.kde.StatusNotifierWatcher";
constexpr const char* kPath = "/StatusNotifierWatcher";
// GDBus checks calls against this description before it runs the callbacks, which therefore don't
// check argument types or unknown names themselves.
constexpr const char* kInterface = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg direction="in" type="s"/></method>
    <method name="RegisterStatusNotifierHost"><arg direction="in" type="s"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)";

struct Watcher {
    std::ofstream log;
    GDBusConnection* bus = nullptr;
    guint name = 0;
    bool host = false;
    std::vector<std::string> items;

    // std::endl flushes each record, so a test can read it while the process still runs.
    void write(const nlohmann::json& record) { log << record.dump() << std::endl; }
    // Only a change is announced and logged: a second "on" in a row emits no signal and adds no
    // line.
    void setHost(bool on) {
        if (host == on) return;
        host = on;
        g_dbus_connection_emit_signal(
            bus, nullptr, kPath, kName,
            on ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered", nullptr,
            nullptr);
        write({{"host", on}});
    }
};

void onCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* watcher = static_cast<Watcher*>(data);
    const gchar* name = nullptr;
    // Both methods take one string, so it is read before they are told apart. "&s" borrows the
    // text from the parameters instead of copying it.
    g_variant_get(parameters, "(&s)", &name);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
        watcher->items.emplace_back(name);
        g_dbus_connection_emit_signal(watcher->bus, nullptr, kPath, kName,
                                      "StatusNotifierItemRegistered", g_variant_new("(s)", name),
                                      nullptr);
        watcher->write({{"item", name}, {"sender", sender}});
    } else {
        watcher->setHost(true);
    }
    // Answers with an empty result and gives up the invocation, so it comes after the last use of
    // name and sender.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* onGet(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                GError**, gpointer data) {
    auto* watcher = static_cast<Watcher*>(data);
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) {
        watcher->write({{"asked", "IsStatusNotifierHostRegistered"}});
        return g_variant_new_boolean(watcher->host);
    }
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    // The remaining property is the item list. The builder is given its type up front, so an empty
    // list still yields a valid "as" value.
    GVariantBuilder names;
    g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
    for (const auto& item : watcher->items) g_variant_builder_add(&names, "s", item.c_str());
    return g_variant_builder_end(&names);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--host")) {
        std::cerr << "usage: " << argv[0] << " LOG [--host]\n";
        return 2;
    }
    Watcher watcher;
    watcher.log.open(argv[1], std::ios::app);
    watcher.host = argc == 3;
    watcher.bus = quovan::test::desktop::standInBus();
    if (watcher.bus == nullptr) return 1;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable{onCall, onGet, nullptr, {}};
    g_dbus_connection_register_object(watcher.bus, kPath, node->interfaces[0], &vtable, &watcher,
                                      nullptr, nullptr);
    g_unix_signal_add(
        SIGUSR1,
        [](gpointer w) -> gboolean {
            static_cast<Watcher*>(w)->setHost(true);
            return G_SOURCE_CONTINUE;
        },
        &watcher);
    g_unix_signal_add(
        SIGUSR2,
        [](gpointer w) -> gboolean {
            static_cast<Watcher*>(w)->setHost(false);
            return G_SOURCE_CONTINUE;
        },
        &watcher);
    g_unix_signal_add(
        SIGHUP,
        [](gpointer data) -> gboolean {
            auto* w = static_cast<Watcher*>(data);
            // The signal, then the name, sent together: the bus has taken the name away before
            // an item can ask anything about the signal, as when a status area goes.
            w->setHost(false);
            g_bus_unown_name(std::exchange(w->name, 0));
            g_dbus_connection_flush_sync(w->bus, nullptr, nullptr);
            w->write({{"left", true}});
            return G_SOURCE_REMOVE;
        },
        &watcher);
    watcher.name = g_bus_own_name_on_connection(
        watcher.bus, kName, G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* w = static_cast<Watcher*>(data);
            w->write({{"ready", true}, {"host", w->host}});
        },
        [](GDBusConnection*, const gchar*, gpointer) {
            std::cerr << "another program owns the status watcher\n";
            std::exit(1);
        },
        &watcher, nullptr);
    quovan::test::desktop::serveUntilTerminated();
    g_dbus_node_info_unref(node);
    g_object_unref(watcher.bus);
    return 0;
}
