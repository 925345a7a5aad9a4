/*
 * Publishes the launcher badge on the session bus in two ways from one stored state. update()
 * keeps the latest badge in sent_ and broadcasts it, while a Query call is answered with the same
 * properties at any time in between. The exported object carries a plain pointer to this instance,
 * so it is unregistered on destruction.
 */
#include "platform/gtk/bus/launcher_entry.h"

namespace quovan::gtk {

namespace {

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

GDBusInterfaceInfo* interfaceInfo() {
    // Parsed once and kept for the life of the process; if parsing fails, the constructor
    // registers nothing.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        R"(<node><interface name="com.canonical.Unity.LauncherEntry">
             <method name="Query">
               <arg type="s" name="app_uri" direction="out"/>
               <arg type="a{sv}" name="properties" direction="out"/>
             </method>
             <signal name="Update">
               <arg type="s" name="app_uri"/>
               <arg type="a{sv}" name="properties"/>
             </signal>
           </interface></node>)",
        nullptr);
    return node != nullptr ? node->interfaces[0] : nullptr;
}

}  // namespace

LauncherEntry::LauncherEntry(GDBusConnection* connection, std::string desktopId)
    : connection_(GObjectPtr<GDBusConnection>::retain(connection)),
      appUri_("application://" + desktopId) {
    // Listeners match on the app URI; the path only has to be ours and stable.
    gchar* hash = g_compute_checksum_for_string(G_CHECKSUM_MD5, appUri_.c_str(), -1);
    // A D-Bus path element allows only letters, digits and underscores, so the URI itself could
    // not stand here; its hex digest can.
    objectPath_ = std::string("/com/canonical/unity/launcherentry/") + hash;
    g_free(hash);
    if (!connection_ || interfaceInfo() == nullptr) return;
    static const GDBusInterfaceVTable vtable = {onMethodCall, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(
        connection_.get(), objectPath_.c_str(), interfaceInfo(), &vtable, this, nullptr, nullptr);
}

LauncherEntry::~LauncherEntry() {
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
}

// Before the first update a default badge stands in. A visible count of 3 gives "count" as the
// 64-bit integer 3 and "count-visible" as true. The result is floating, and the signal or the
// reply that it is passed to takes it over.
GVariant* LauncherEntry::properties() const {
    const LauncherBadge badge = sent_.value_or(LauncherBadge{});
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count",
                          g_variant_new_int64(static_cast<gint64>(badge.count)));
    g_variant_builder_add(&properties, "{sv}", "count-visible",
                          g_variant_new_boolean(badge.visible));
    return g_variant_new("(sa{sv})", appUri_.c_str(), &properties);
}

// An empty sent_ equals no badge, so the first update is sent whatever it holds; after that, 3
// followed by 3 sends nothing and 3 followed by 4 does.
void LauncherEntry::update(const LauncherBadge& badge) {
    // The count is read every few seconds; only a change is worth waking the docks for.
    if (!connection_ || sent_ == badge) return;
    // Has to be stored before the signal goes out, since properties() reads it from here.
    sent_ = badge;
    // Failures are ignored: with no listener the badge simply shows nowhere.
    g_dbus_connection_emit_signal(connection_.get(), nullptr, objectPath_.c_str(), kInterface,
                                  "Update", properties(), nullptr);
    // Starts the sending without waiting for it.
    g_dbus_connection_flush(connection_.get(), nullptr, nullptr, nullptr);
}

void LauncherEntry::onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                                 gpointer self) {
    if (g_strcmp0(method, "Query") != 0) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.UnknownMethod", "No such method");
        return;
    }
    // The pair of URI and dictionary matches Query's two out arguments.
    g_dbus_method_invocation_return_value(invocation,
                                          static_cast<LauncherEntry*>(self)->properties());
}

}  // namespace quovan::gtk
