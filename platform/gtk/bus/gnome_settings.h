#pragma once
// GNOME's settings (GSettings, kept by dconf), as the backend reads them: the desktop's colour
// scheme, the launchers pinned in GNOME Shell.

#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"

namespace quovan::gtk {

// The settings of `schema`, where that schema is installed and has `key`; none otherwise
// (GSettings ends the process for a schema it does not know, and a desktop other than GNOME may
// have none).
GObjectPtr<GSettings> installedSettings(const char* schema, const char* key);

}  // namespace quovan::gtk
