#pragma once
// What the desktop says about its colour scheme, for the core's AppearanceObserver: the Settings
// portal's org.freedesktop.appearance color-scheme (read once, asynchronously, then followed by
// its SettingChanged signal), GNOME's org.gnome.desktop.interface color-scheme where that schema
// is installed, and GTK_THEME. Reports every change; decides nothing.

#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/ui.h"

namespace quovan::gtk {

class AppearanceWatch {
  public:
    // Reports what is known without waiting at once, the portal's answer when it comes.
    AppearanceWatch(GDBusConnection* bus, platform::AppearanceObserver& observer);
    ~AppearanceWatch();
    AppearanceWatch(const AppearanceWatch&) = delete;
    AppearanceWatch& operator=(const AppearanceWatch&) = delete;

  private:
    void readPortal(const char* method);
    void portalSaid(GVariant* value);
    static void onPortalRead(GObject* bus, GAsyncResult* result, gpointer data);
    static void onSettingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar*, GVariant* parameters, gpointer self);
    static void onGnomeChanged(GSettings* settings, const gchar* key, gpointer self);

    platform::AppearanceObserver& observer_;
    platform::AppearanceReport report_;
    GObjectPtr<GDBusConnection> bus_;
    GObjectPtr<GCancellable> cancellable_;
    guint subscription_ = 0;
    GObjectPtr<GSettings> gnome_;
    SignalConnection gnomeChanged_;
};

}  // namespace quovan::gtk
