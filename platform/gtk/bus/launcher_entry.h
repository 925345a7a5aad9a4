#pragma once
// The launcher badge: the com.canonical.Unity.LauncherEntry "Update" signal that docks and
// launchers listen to on the session bus, sent for our desktop file when the badge changes, and
// its "Query" method, through which a dock that starts later asks for it.

#include <gio/gio.h>

#include <optional>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/rules/launcher_badge.h"

namespace quovan::gtk {

class LauncherEntry {
  public:
    // `connection` may be null (no session bus): updates then go nowhere.
    LauncherEntry(GDBusConnection* connection, std::string desktopId);
    ~LauncherEntry();
    LauncherEntry(const LauncherEntry&) = delete;
    LauncherEntry& operator=(const LauncherEntry&) = delete;

    void update(const LauncherBadge& badge);

  private:
    GVariant* properties() const;
    static void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                             gpointer self);

    GObjectPtr<GDBusConnection> connection_;
    std::string appUri_;
    std::string objectPath_;
    guint registration_ = 0;
    std::optional<LauncherBadge> sent_;
};

}  // namespace quovan::gtk
