#include "platform/gtk/bus/system_watch.h"

#include <memory>

namespace quovan::gtk {

namespace {

// The wait for the system bus: it may end after the watch went away (then it is cancelled).
struct BusWait {
    GObjectPtr<GCancellable> cancellable;
    void* watch;
};

}  // namespace

SystemWatch::SystemWatch(platform::SystemObserver& observer)
    : observer_(observer), cancellable_(g_cancellable_new()) {
    // The default monitor is shared by the process and never goes away.
    networkChanged_ = SignalConnection(g_network_monitor_get_default(), "network-changed",
                                       G_CALLBACK(onNetworkChanged), this);
    g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_.get(), onSystemBus, new BusWait{cancellable_, this});
}

SystemWatch::~SystemWatch() {
    g_cancellable_cancel(cancellable_.get());
    if (sleepSubscription_ != 0) {
        g_dbus_connection_signal_unsubscribe(systemBus_.get(), sleepSubscription_);
    }
}

void SystemWatch::onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer self) {
    static_cast<SystemWatch*>(self)->observer_.networkAvailabilityChanged(available != FALSE);
}

void SystemWatch::onSystemBus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BusWait> wait(static_cast<BusWait*>(data));
    GErrorPtr error;
    GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, error.out()));
    // No system bus (or the watch is gone): wake-ups go unnoticed, the network is still watched.
    if (!bus || g_cancellable_is_cancelled(wait->cancellable.get())) return;
    auto* watch = static_cast<SystemWatch*>(wait->watch);
    watch->systemBus_ = std::move(bus);
    watch->sleepSubscription_ = g_dbus_connection_signal_subscribe(
        watch->systemBus_.get(), "org.freedesktop.login1", "org.freedesktop.login1.Manager",
        "PrepareForSleep", "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        onPrepareForSleep, watch, nullptr);
}

void SystemWatch::onPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar*, GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean goingToSleep = TRUE;
    g_variant_get(parameters, "(b)", &goingToSleep);
    if (!goingToSleep) static_cast<SystemWatch*>(self)->observer_.systemDidWake();
}

}  // namespace quovan::gtk
