#pragma once
// The launcher badge: the com.canonical.Unity.LauncherEntry "Update" signal that docks and
// launchers listen to on the session bus, sent for our desktop file.

#include <gio/gio.h>

#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/linux_mappings.h"

namespace quovan::gtk {

class LauncherEntry {
  public:
    // `connection` may be null (no session bus): updates then go nowhere.
    LauncherEntry(GDBusConnection* connection, std::string desktopId);
    void update(const LauncherBadge& badge);

  private:
    GObjectPtr<GDBusConnection> connection_;
    std::string appUri_;
    std::string objectPath_;
};

}  // namespace quovan::gtk
