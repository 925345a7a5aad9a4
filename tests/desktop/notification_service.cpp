// A desktop notification service for the tests: owns org.freedesktop.Notifications on the
// session bus, writes every call it gets as one JSON line to the file named by its argument, and
// on SIGUSR1 acts as a user who clicks the last notification (ActionInvoked "default", then
// NotificationClosed, as desktops do); on SIGUSR2 as one who picks the action named in the file
// LOG.action on it. It writes {"ready":true} once it owns the name.
// With --tokens it plays a Wayland desktop's service (notification spec 1.2): the click shows a
// window of its own (as a clicked notification has the focus), asks the compositor for an
// activation token for the notification's desktop entry, and sends it (ActivationToken) before
// ActionInvoked; the window stays until the next click. It writes {"token": ...} or
// {"token-error": ...}.
//   usage: quovan-notification-service LOG [--tokens]

#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "desktop/activation_token.h"
#include "stand_in.h"

namespace {

// Plays the desktop's side of the notification protocol in a single process with one main loop.
// Calls from the bus arrive in onCall, which logs them, answers them and remembers the id and
// desktop entry of the newest notification in Service. The two user signals go through onClick and
// onAction into invoke, which reads that remembered state and sends the matching bus signals back.
// main ties this together, and its order matters: the log and the bus come first, then the object
// and the signal handlers, and the name last, because owning it writes the record that tells a
// test it may begin.
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// GDBus checks incoming calls against this description and refuses unknown methods or wrong
// argument types before onCall runs. The format strings in onCall rely on that, so a signature
// changed here must be changed there too.
constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/>
      <arg direction="out" type="u"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

struct Service {
    std::string logPath;
    std::ofstream log;
    GDBusConnection* bus = nullptr;
    // Counts up from 1 with each Notify. Zero means no notification has come yet, which invoke
    // tests for.
    std::uint32_t lastId = 0;
    std::string lastEntry;  // the desktop-entry hint of the last notification
    bool tokens = false;
    std::unique_ptr<quovan::test::desktop::CompositorToken> clicked;  // the click's window

    // std::endl flushes after each record, so a test that polls the file sees a line as soon as it
    // is written.
    void write(const nlohmann::json& record) { log << record.dump() << std::endl; }
};

// Each branch must answer its invocation exactly once, or the caller waits until its call times
// out. The last branch needs no name test: the interface describes four methods, so only
// GetServerInformation is left for it.
void onCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* service = static_cast<Service*>(data);
    if (g_strcmp0(method, "Notify") == 0) {
        const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        guint32 replaces = 0;
        gint32 timeout = 0;
        GVariantIter* actions = nullptr;
        GVariant* hints = nullptr;
        // The "&s" strings point into parameters and are not freed here, while the actions
        // iterator and the hints value are ours to release.
        g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                      &actions, &hints, &timeout);
        nlohmann::json record{{"method", "Notify"},
                              {"app", app},
                              {"icon", icon},
                              {"summary", summary},
                              {"body", body},
                              {"sender", sender},
                              {"actions", nlohmann::json::array()},
                              {"hints", {}}};
        const gchar* action = nullptr;
        while (g_variant_iter_next(actions, "&s", &action)) record["actions"].push_back(action);
        g_variant_iter_free(actions);
        const gchar* entry = nullptr;
        // Without the hint, or with one that is not a string, entry stays null and the record gets
        // no desktop-entry.
        if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) {
            record["hints"]["desktop-entry"] = entry;
        }
        // Copied before hints is released, because entry points into its data. An absent hint
        // clears the entry of the notification before.
        service->lastEntry = entry != nullptr ? entry : "";
        g_variant_unref(hints);
        service->lastId += 1;
        record["id"] = service->lastId;
        // Logged before the reply goes out, so the record is already in the file when the app
        // learns its id.
        service->write(record);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", service->lastId));
    } else if (g_strcmp0(method, "CloseNotification") == 0) {
        guint32 id = 0;
        g_variant_get(parameters, "(u)", &id);
        // Only logged: lastId stays, so a later click still acts on that id.
        service->write({{"method", "CloseNotification"}, {"id", id}});
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (g_strcmp0(method, "GetCapabilities") == 0) {
        const gchar* capabilities[] = {"actions", "body", "body-markup"};
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(^as)", const_cast<gchar**>(capabilities)));
    } else {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "quovan-test", "quovan", "1", "1.2"));
    }
}

// Acts on the newest notification and does nothing before the first one. lastId is kept
// afterwards, so a second signal acts on the same id again. For example, after two Notify calls, a
// click sends id 2 in each signal.
void invoke(Service* service, const std::string& action) {
    if (service->lastId == 0) return;
    if (service->tokens) {
        // Destroys the previous click's object before the new one is built; assignment alone would
        // have both alive for a moment.
        service->clicked.reset();
        service->clicked = std::make_unique<quovan::test::desktop::CompositorToken>(
            "Notification", service->lastEntry);
        if (const auto& token = service->clicked->token()) {
            g_dbus_connection_emit_signal(service->bus, nullptr, kPath, kName, "ActivationToken",
                                          g_variant_new("(us)", service->lastId, token->c_str()),
                                          nullptr);
            service->write({{"token", *token}});
        } else {
            // A failed token is recorded but does not stop the click: ActionInvoked still follows,
            // just without a token before it.
            service->write({{"token-error", service->clicked->error()}});
        }
    }
    g_dbus_connection_emit_signal(service->bus, nullptr, kPath, kName, "ActionInvoked",
                                  g_variant_new("(us)", service->lastId, action.c_str()), nullptr);
    g_dbus_connection_emit_signal(service->bus, nullptr, kPath, kName, "NotificationClosed",
                                  g_variant_new("(uu)", service->lastId, 2u), nullptr);
    service->write({{"clicked", service->lastId}, {"action", action}});
}

// Run by the main loop rather than inside the signal handler, so it may allocate, write the log
// and use the bus. G_SOURCE_CONTINUE keeps the source in place for the next signal.
gboolean onClick(gpointer data) {
    invoke(static_cast<Service*>(data), "default");
    return G_SOURCE_CONTINUE;
}

// Reads the file afresh on each signal, so it must be written before SIGUSR2 is sent. Only its
// first line counts; a missing file gives an empty action, which is sent all the same.
gboolean onAction(gpointer data) {
    auto* service = static_cast<Service*>(data);
    std::ifstream in(service->logPath + ".action");
    std::string action;
    std::getline(in, action);
    invoke(service, action);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--tokens")) {
        std::cerr << "usage: " << argv[0] << " LOG [--tokens]\n";
        return 2;
    }
    Service service;
    service.logPath = argv[1];
    service.tokens = argc == 3;
    // Appends, so records already in the file, an earlier "ready" included, stay there.
    service.log.open(argv[1], std::ios::app);
    service.bus = quovan::test::desktop::standInBus();
    if (service.bus == nullptr) return 1;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable{onCall, nullptr, nullptr, {}};
    // Registered before the name is requested, so a client that sees the name owned finds the
    // object already there. The callbacks keep a pointer to service, which lives in main until the
    // loop has ended.
    g_dbus_connection_register_object(service.bus, kPath, node->interfaces[0], &vtable, &service,
                                      nullptr, nullptr);
    // Until these are installed, either signal would end the process by its default action, so a
    // test should wait for "ready" before sending one.
    g_unix_signal_add(SIGUSR1, onClick, &service);
    g_unix_signal_add(SIGUSR2, onAction, &service);
    g_bus_own_name_on_connection(
        service.bus, kName, G_BUS_NAME_OWNER_FLAGS_REPLACE,
        [](GDBusConnection*, const gchar*, gpointer data) {
            static_cast<Service*>(data)->write({{"ready", true}});
        },
        [](GDBusConnection*, const gchar*, gpointer) {
            std::cerr << "another program owns the notification service\n";
            std::exit(1);
        },
        &service, nullptr);
    quovan::test::desktop::serveUntilTerminated();
    // Done by hand because service itself is destroyed only when main returns, after the bus has
    // been released.
    service.clicked.reset();
    g_dbus_node_info_unref(node);
    g_object_unref(service.bus);
    return 0;
}
