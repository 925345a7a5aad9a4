#include "platform/gtk/bus/appearance_watch.h"

#include <memory>

#include "platform/gtk/bus/gnome_settings.h"

namespace quovan::gtk {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr const char* kGnomeSchema = "org.gnome.desktop.interface";

// A read under way: it may end after the watch went away (then it is cancelled).
struct PortalRead {
    GObjectPtr<GCancellable> cancellable;
    AppearanceWatch* watch;
    const char* method;
};

}  // namespace

AppearanceWatch::AppearanceWatch(GDBusConnection* bus, platform::AppearanceObserver& observer)
    : observer_(observer), cancellable_(g_cancellable_new()) {
    const char* theme = g_getenv("GTK_THEME");
    if (theme != nullptr && *theme != '\0') report_.userTheme = theme;

    gnome_ = installedSettings(kGnomeSchema, kKey);
    if (gnome_) {
        gnomeChanged_ = SignalConnection(gnome_.get(), "changed::color-scheme",
                                         G_CALLBACK(onGnomeChanged), this);
        gchar* scheme = g_settings_get_string(gnome_.get(), kKey);
        report_.gnomeColorScheme = scheme;
        g_free(scheme);
    }

    if (bus != nullptr) {
        bus_ = GObjectPtr<GDBusConnection>::retain(bus);
        // Listening before asking, so that no change between the answer and the listening is lost.
        // With a well-known sender, the bus matches the name's current owner only.
        subscription_ = g_dbus_connection_signal_subscribe(
            bus_.get(), kPortal, kSettings, "SettingChanged", kPortalPath, kNamespace,
            G_DBUS_SIGNAL_FLAGS_NONE, onSettingChanged, this, nullptr);
        readPortal("ReadOne");
    }
    observer_.appearanceChanged(report_);
}

AppearanceWatch::~AppearanceWatch() {
    g_cancellable_cancel(cancellable_.get());
    if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

// Asynchronous, so that a portal slow to start never holds up the window.
void AppearanceWatch::readPortal(const char* method) {
    g_dbus_connection_call(bus_.get(), kPortal, kPortalPath, kSettings, method,
                           g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), onPortalRead,
                           new PortalRead{cancellable_, this, method});
}

void AppearanceWatch::onPortalRead(GObject* bus, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<PortalRead> read(static_cast<PortalRead*>(data));
    GErrorPtr error;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out());
    if (g_cancellable_is_cancelled(read->cancellable.get())) {
        if (reply != nullptr) g_variant_unref(reply);
        return;
    }
    AppearanceWatch* watch = read->watch;
    if (reply == nullptr) {
        // Portals before version 2 have only Read. No portal, or one without the setting: GNOME's
        // setting (as reported at start) stands.
        if (g_strcmp0(read->method, "ReadOne") == 0 &&
            g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
            watch->readPortal("Read");
        }
        return;
    }
    GVariant* value = g_variant_get_child_value(reply, 0);
    watch->portalSaid(value);
    g_variant_unref(value);
    g_variant_unref(reply);
}

void AppearanceWatch::portalSaid(GVariant* value) {
    // Read wraps the value in one more variant than ReadOne and the signal do.
    GVariant* inner = g_variant_ref(value);
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
        report_.portalColorScheme = g_variant_get_uint32(inner);
        observer_.appearanceChanged(report_);
    }
    g_variant_unref(inner);
}

void AppearanceWatch::onSettingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                       const gchar*, GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar *space = nullptr, *key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    if (g_strcmp0(space, kNamespace) == 0 && g_strcmp0(key, kKey) == 0) {
        static_cast<AppearanceWatch*>(self)->portalSaid(value);
    }
    g_variant_unref(value);
}

void AppearanceWatch::onGnomeChanged(GSettings* settings, const gchar*, gpointer self) {
    auto* watch = static_cast<AppearanceWatch*>(self);
    gchar* scheme = g_settings_get_string(settings, kKey);
    watch->report_.gnomeColorScheme = scheme;
    g_free(scheme);
    watch->observer_.appearanceChanged(watch->report_);
}

}  // namespace quovan::gtk
