#pragma once
// What the system tells about the network and sleep: GIO's network monitor (`network-changed`)
// and logind's `PrepareForSleep` on the system bus (false: the computer woke). Without a system
// bus (a container, a test session) only the network is watched.

#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/ui.h"

namespace quovan::gtk {

class SystemWatch {
  public:
    explicit SystemWatch(platform::SystemObserver& observer);
    ~SystemWatch();
    SystemWatch(const SystemWatch&) = delete;
    SystemWatch& operator=(const SystemWatch&) = delete;

  private:
    static void onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer self);
    static void onSystemBus(GObject*, GAsyncResult* result, gpointer self);
    static void onPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar*, GVariant* parameters, gpointer self);

    platform::SystemObserver& observer_;
    SignalConnection networkChanged_;
    // The system bus comes asynchronously; going away first cancels the wait.
    GObjectPtr<GCancellable> cancellable_;
    GObjectPtr<GDBusConnection> systemBus_;
    guint sleepSubscription_ = 0;
};

}  // namespace quovan::gtk
