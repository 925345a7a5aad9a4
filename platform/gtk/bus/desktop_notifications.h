#pragma once
// The page's notifications as desktop notifications, through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), with the app's name and icon. Only the
// service itself is listened to: the bus delivers its signals from the name's owner alone, so no
// other program can pass for the user's click. A service of notification spec 1.2 sends a token of
// the click (ActivationToken, before ActionInvoked): an xdg-activation token on Wayland, a startup
// id on X11, which lets the window that the click brings forward come in front.

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/ui.h"

namespace quovan::gtk {

class DesktopNotifications {
  public:
    // `activated` runs when the user activates one of them, after the page heard of it, with the
    // service's token of that click where it sent one.
    explicit DesktopNotifications(std::function<void(const platform::Activation&)> activated);
    // Takes away the ones still shown: once the app is gone, activating them could do nothing.
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    void show(WebKitNotification* notification);
    // A notice of the app's own; `chosen` gets the action the user picked, once.
    void show(const platform::DesktopNotice& notice, platform::Platform::NoticeChosen chosen);

  private:
    struct Shown {
        GObjectPtr<WebKitNotification> notification;  // the page's, or none for the app's own
        SignalConnection closedByPage;
        platform::Platform::NoticeChosen chosen;  // the app's own
        std::uint32_t serviceId = 0;              // 0 until the service answered
        // The token the service sent for the click it is about to tell (ActivationToken comes
        // right before ActionInvoked).
        std::optional<std::string> activationToken;
    };
    using Actions = std::vector<std::pair<std::string, std::string>>;  // id, label

    void notify(std::uint64_t key, const char* title, const char* body, const Actions& actions);

    static void onNotified(GObject* bus, GAsyncResult* result, gpointer data);
    static void onClosedByPage(WebKitNotification* notification, gpointer self);
    static void onServiceSignal(GDBusConnection*, const gchar* sender, const gchar* path,
                                const gchar* interface, const gchar* signal, GVariant* parameters,
                                gpointer self);
    void closeOnService(std::uint32_t serviceId);
    std::map<std::uint64_t, Shown>::iterator findService(std::uint32_t serviceId);

    std::function<void(const platform::Activation&)> activated_;
    GObjectPtr<GDBusConnection> bus_;
    GObjectPtr<GCancellable> cancellable_;
    guint subscription_ = 0;
    std::uint64_t nextKey_ = 1;
    std::map<std::uint64_t, Shown> shown_;  // by our own key: the service's id comes later
};

}  // namespace quovan::gtk
