// Stand-ins for desktop services the app talks to, for the tests: the Settings portal
// (org.freedesktop.portal.Desktop, org.freedesktop.portal.Settings, only the appearance's
// color-scheme), the file manager (org.freedesktop.FileManager1) and the login manager's sleep
// signal (org.freedesktop.login1). Every call is written as one JSON line to LOG; {"ready":true}
// once every name asked for is owned.
//   usage: quovan-desktop-services LOG [--portal SCHEME] [--portal-v1] [--file-manager] [--login1]
// --portal SCHEME: the colour scheme to answer (0 none, 1 dark, 2 light); SIGUSR1 switches it to
// dark, SIGUSR2 to light, each with the SettingChanged signal. --portal-v1: a portal before
// version 2, without ReadOne. --login1: SIGHUP sends PrepareForSleep(true), then (false), as a
// computer going to sleep and waking; the login manager lives on the system bus, so the test
// gives this stand-in as its session bus the bus it gives the app as the system bus.

#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "stand_in.h"

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalXml = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll"><arg direction="in" type="as"/><arg direction="out" type="a{sa{sv}}"/></method>
    <method name="Read">
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="out" type="v"/>
    </method>
    <method name="ReadOne">
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="out" type="v"/>
    </method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";
constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
// The three methods take the same arguments, a list of URIs and a string, which lets
// onFileManagerCall decode them all with one format. None has an out argument, so the reply is
// empty.
constexpr const char* kFileManagerXml = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg direction="in" type="as"/><arg direction="in" type="s"/></method>
    <method name="ShowItems"><arg direction="in" type="as"/><arg direction="in" type="s"/></method>
    <method name="ShowItemProperties"><arg direction="in" type="as"/><arg direction="in" type="s"/></method>
  </interface>
</node>)";

// The state that all the D-Bus and signal callbacks share, passed to them as their user data. It
// lives on main's stack, so it must outlast the loop that dispatches them.
struct Services {
    std::ofstream log;
    GDBusConnection* bus = nullptr;
    std::uint32_t scheme = 0;
    bool v1 = false;
    // own() raises it for each name requested and the acquired callback lowers it; reaching 0
    // writes the ready line. With no name requested it stays 0 and that line is never written.
    int names = 0;  // still to own

    // std::endl flushes after each record, so a test reading the file while this program runs sees
    // whole lines at once.
    void write(const nlohmann::json& record) { log << record.dump() << std::endl; }
};

// Answers the three read methods from the current scheme. The call is logged before it is
// examined, so refused calls show up in the log too.
void onPortalCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                  const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                  gpointer data) {
    auto* services = static_cast<Services*>(data);
    services->write({{"method", method}, {"sender", sender}});
    // ReadAll has to return before the two-string decoding below, because its argument is a list
    // of strings. That list is not looked at: the answer is the same whatever namespaces were
    // asked for.
    if (g_strcmp0(method, "ReadAll") == 0) {
        GVariantBuilder all;
        g_variant_builder_init(&all, G_VARIANT_TYPE("a{sa{sv}}"));
        g_variant_builder_open(&all, G_VARIANT_TYPE("{sa{sv}}"));
        g_variant_builder_add(&all, "s", "org.freedesktop.appearance");
        g_variant_builder_open(&all, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&all, "{sv}", "color-scheme", g_variant_new_uint32(services->scheme));
        g_variant_builder_close(&all);
        g_variant_builder_close(&all);
        // With scheme 1 the reply is {'org.freedesktop.appearance': {'color-scheme': <uint32 1>}}.
        // g_variant_new consumes the builder, so it needs no clearing afterwards.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sa{sv}})", &all));
        return;
    }
    if (g_strcmp0(method, "ReadOne") == 0 && services->v1) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.UnknownMethod", "no ReadOne before version 2");
        return;
    }
    // The & in the format borrows the strings from parameters instead of copying them: they must
    // not be freed, nor kept beyond this call.
    const gchar *space = nullptr, *key = nullptr;
    g_variant_get(parameters, "(&s&s)", &space, &key);
    if (g_strcmp0(space, "org.freedesktop.appearance") != 0 ||
        g_strcmp0(key, "color-scheme") != 0) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
        return;
    }
    // For scheme 1, ReadOne answers (<uint32 1>,) and Read answers (<<uint32 1>>,), because the
    // "v" in the reply adds one layer to both.
    GVariant* value = g_variant_new_uint32(services->scheme);
    // Read answers the value wrapped once more, as portals always have.
    if (g_strcmp0(method, "Read") == 0) value = g_variant_new_variant(value);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

// The property's name needs no check, since version is the only one the XML declares.
GVariant* onPortalProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GError**, gpointer data) {
    return g_variant_new_uint32(static_cast<Services*>(data)->v1 ? 1 : 2);
}

// Logs the URIs in the order they came and reports success without opening anything; the method's
// name in the record tells the three calls apart.
void onFileManagerCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                       gpointer data) {
    auto* services = static_cast<Services*>(data);
    nlohmann::json record{
        {"method", method}, {"sender", sender}, {"uris", nlohmann::json::array()}};
    GVariantIter* uris = nullptr;
    const gchar* startup = nullptr;
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    const gchar* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri)) record["uris"].push_back(uri);
    // The "as" format allocated this iterator, so it must be freed here. The URIs themselves are
    // borrowed, and the JSON array holds its own copies.
    g_variant_iter_free(uris);
    services->write(record);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// The scheme is stored before the signal goes out, so a client that answers SettingChanged by
// reading the setting again gets the new value.
void setScheme(Services* services, std::uint32_t scheme) {
    services->scheme = scheme;
    g_dbus_connection_emit_signal(services->bus, nullptr, kPortalPath,
                                  "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance",
                                                "color-scheme", g_variant_new_uint32(scheme)),
                                  nullptr);
    services->write({{"changed", scheme}});
}

constexpr const char* kLoginName = "org.freedesktop.login1";

// Sends true and then false with no pause between them. Emitting needs no registered object, which
// is why the login manager has a name here but no XML or handler.
void sleepAndWake(Services* services) {
    for (const gboolean goingToSleep : {gboolean(TRUE), gboolean(FALSE)}) {
        g_dbus_connection_emit_signal(services->bus, nullptr, "/org/freedesktop/login1",
                                      "org.freedesktop.login1.Manager", "PrepareForSleep",
                                      g_variant_new("(b)", goingToSleep), nullptr);
    }
    // Emitting only queues a message. The flush blocks until both are written out, so the log line
    // below does not run ahead of them.
    g_dbus_connection_flush_sync(services->bus, nullptr, nullptr);
    services->write({{"woke", true}});
}

// Requests a name without waiting for it. The callbacks come later from the main loop, so every
// own() call in main has counted its name before the first one is acquired, and ready cannot be
// written too early.
void own(Services& services, const char* name) {
    services.names += 1;
    // REPLACE takes the name only from an owner that allows it. Otherwise the lost callback runs
    // and ends the program with status 1, so a test never talks to the wrong service unnoticed.
    g_bus_own_name_on_connection(
        services.bus, name, G_BUS_NAME_OWNER_FLAGS_REPLACE,
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* s = static_cast<Services*>(data);
            if (--s->names == 0) s->write({{"ready", true}});
        },
        [](GDBusConnection*, const gchar* lost, gpointer) {
            std::cerr << "another program owns " << lost << "\n";
            std::exit(1);
        },
        &services, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: " << argv[0]
                  << " LOG [--portal SCHEME] [--portal-v1] [--file-manager] [--login1]\n";
        return 2;
    }
    Services services;
    services.log.open(argv[1], std::ios::app);
    bool portal = false, fileManager = false, login = false;
    for (int i = 2; i < argc; ++i) {
        // Takes the next argument as its value: in "LOG --portal 1 --login1" it reads the 1 and
        // the loop goes on at --login1. As the last argument, with no value, it is ignored like an
        // unknown option.
        if (std::strcmp(argv[i], "--portal") == 0 && i + 1 < argc) {
            portal = true;
            services.scheme = std::uint32_t(std::stoul(argv[++i]));
        } else if (std::strcmp(argv[i], "--portal-v1") == 0) {
            services.v1 = true;
        } else if (std::strcmp(argv[i], "--file-manager") == 0) {
            fileManager = true;
        } else if (std::strcmp(argv[i], "--login1") == 0) {
            login = true;
        }
    }
    services.bus = quovan::test::desktop::standInBus();
    if (services.bus == nullptr) return 1;
    GDBusNodeInfo* portalNode = g_dbus_node_info_new_for_xml(kPortalXml, nullptr);
    GDBusNodeInfo* fileManagerNode = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
    // The slots are method call, property read and property write. The last is null because
    // version is read-only; the file manager has no properties at all.
    static const GDBusInterfaceVTable portalTable{onPortalCall, onPortalProperty, nullptr, {}};
    static const GDBusInterfaceVTable fileManagerTable{onFileManagerCall, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a client that sees the name appear
    // finds the object already there.
    if (portal) {
        g_dbus_connection_register_object(services.bus, kPortalPath, portalNode->interfaces[0],
                                          &portalTable, &services, nullptr, nullptr);
        own(services, kPortalName);
    }
    if (fileManager) {
        g_dbus_connection_register_object(services.bus, kFileManagerPath,
                                          fileManagerNode->interfaces[0], &fileManagerTable,
                                          &services, nullptr, nullptr);
        own(services, kFileManagerName);
    }
    if (login) {
        own(services, kLoginName);
        // GLib runs this from the main loop, not inside the signal handler, so it may allocate,
        // use D-Bus and write the log. G_SOURCE_CONTINUE keeps it installed for the next SIGHUP.
        g_unix_signal_add(
            SIGHUP,
            [](gpointer s) -> gboolean {
                sleepAndWake(static_cast<Services*>(s));
                return G_SOURCE_CONTINUE;
            },
            &services);
    }
    // Installed whatever the options are; without a handler, SIGUSR1 or SIGUSR2 would end the
    // process.
    g_unix_signal_add(
        SIGUSR1,
        [](gpointer s) -> gboolean {
            setScheme(static_cast<Services*>(s), 1);
            return G_SOURCE_CONTINUE;
        },
        &services);
    g_unix_signal_add(
        SIGUSR2,
        [](gpointer s) -> gboolean {
            setScheme(static_cast<Services*>(s), 2);
            return G_SOURCE_CONTINUE;
        },
        &services);
    // No callback registered above can have run before this point, since nothing in main has
    // turned the main loop until now.
    quovan::test::desktop::serveUntilTerminated();
    g_dbus_node_info_unref(portalNode);
    g_dbus_node_info_unref(fileManagerNode);
    g_object_unref(services.bus);
    return 0;
}
