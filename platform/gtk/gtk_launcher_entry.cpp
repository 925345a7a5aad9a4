#include "platform/gtk/gtk_launcher_entry.h"

namespace quovan::gtk {

LauncherEntry::LauncherEntry(GDBusConnection* connection, std::string desktopId)
    : connection_(GObjectPtr<GDBusConnection>::retain(connection)),
      appUri_("application://" + desktopId) {
    // Listeners match on the app URI; the path only has to be ours and stable.
    gchar* hash = g_compute_checksum_for_string(G_CHECKSUM_MD5, appUri_.c_str(), -1);
    objectPath_ = std::string("/com/canonical/unity/launcherentry/") + hash;
    g_free(hash);
}

void LauncherEntry::update(const LauncherBadge& badge) {
    if (!connection_) return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count",
                          g_variant_new_int64(static_cast<gint64>(badge.count)));
    g_variant_builder_add(&properties, "{sv}", "count-visible",
                          g_variant_new_boolean(badge.visible));
    // Failures are ignored: with no listener the badge simply shows nowhere.
    g_dbus_connection_emit_signal(connection_.get(), nullptr, objectPath_.c_str(),
                                  "com.canonical.Unity.LauncherEntry", "Update",
                                  g_variant_new("(sa{sv})", appUri_.c_str(), &properties), nullptr);
    g_dbus_connection_flush(connection_.get(), nullptr, nullptr, nullptr);
}

}  // namespace quovan::gtk
