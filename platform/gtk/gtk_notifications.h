#pragma once
// The page's notifications as desktop notifications, through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), with the app's name and icon. Only the
// service itself is listened to: the bus delivers its signals from the name's owner alone, so no
// other program can pass for the user's click.

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>

#include "platform/gtk/gobject_ptr.h"

namespace quovan::gtk {

class DesktopNotifications {
  public:
    // `activated` runs when the user activates one of them, after the page heard of it.
    explicit DesktopNotifications(std::function<void()> activated);
    // Takes away the ones still shown: once the app is gone, activating them could do nothing.
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    void show(WebKitNotification* notification);

  private:
    struct Shown {
        GObjectPtr<WebKitNotification> notification;
        SignalConnection closedByPage;
        std::uint32_t serviceId = 0;  // 0 until the service answered
    };

    static void onNotified(GObject* bus, GAsyncResult* result, gpointer data);
    static void onClosedByPage(WebKitNotification* notification, gpointer self);
    static void onServiceSignal(GDBusConnection*, const gchar* sender, const gchar* path,
                                const gchar* interface, const gchar* signal, GVariant* parameters,
                                gpointer self);
    void closeOnService(std::uint32_t serviceId);
    std::map<std::uint64_t, Shown>::iterator findService(std::uint32_t serviceId);

    std::function<void()> activated_;
    GObjectPtr<GDBusConnection> bus_;
    GObjectPtr<GCancellable> cancellable_;
    guint subscription_ = 0;
    std::uint64_t nextKey_ = 1;
    std::map<std::uint64_t, Shown> shown_;  // by our own key: the service's id comes later
};

}  // namespace quovan::gtk
