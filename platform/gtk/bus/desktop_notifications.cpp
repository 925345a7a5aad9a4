/*
 * Puts page notifications and the app's own notices on the desktop through asynchronous Notify
 * calls, and routes the service's signals back to whoever raised them. Each one is filed in shown_
 * under a key of our own before its call goes out; the reply adds the service's id, by which later
 * signals find the entry. Whether an entry holds a WebKit object decides which of the two kinds it
 * is. Entries leave the map when the call fails, when either side closes them, or when a choice is
 * made on an app notice.
 */
#include "platform/gtk/bus/desktop_notifications.h"

#include <memory>
#include <utility>

#include "platform/gtk/app/gtk_app.h"

namespace quovan::gtk {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// What an answer from the service needs to find its notification, if both are still there.
struct Pending {
    // A plain pointer that may outlive its object: onNotified must rule out cancellation before it
    // follows it.
    DesktopNotifications* self;
    std::uint64_t key;
};

// Drops a reference once the signal that is running on the object has returned.
void unrefLater(gpointer object) {
    g_idle_add(
        [](gpointer o) -> gboolean {
            g_object_unref(o);
            // Runs once; staying installed would drop the reference again on the next idle turn.
            return G_SOURCE_REMOVE;
        },
        object);
}

}  // namespace

DesktopNotifications::DesktopNotifications(
    std::function<void(const platform::Activation&)> activated)
    : activated_(std::move(activated)), cancellable_(g_cancellable_new()) {
    GErrorPtr error;
    bus_ = GObjectPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    // Without a bus the object stays usable but idle: both show() overloads and the destructor
    // test bus_ first.
    if (!bus_) {
        g_warning("no session bus, so no notifications: %s", error.get()->message);
        return;
    }
    // With a well-known sender, the bus matches the name's current owner only.
    subscription_ = g_dbus_connection_signal_subscribe(bus_.get(), kService, kService, nullptr,
                                                       kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                       onServiceSignal, this, nullptr);
}

DesktopNotifications::~DesktopNotifications() {
    // Ends the Notify calls under way, whose callbacks still run later and then must not touch
    // this object.
    g_cancellable_cancel(cancellable_.get());
    if (!bus_) return;
    g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    for (const auto& [key, shown] : shown_) {
        if (shown.serviceId != 0) closeOnService(shown.serviceId);
    }
    // The close calls are only queued so far; waiting here gets them out even if the process ends
    // next.
    g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
}

void DesktopNotifications::show(WebKitNotification* notification) {
    if (!bus_) return;
    const std::uint64_t key = nextKey_++;
    Shown& shown = shown_[key];
    shown.notification = GObjectPtr<WebKitNotification>::retain(notification);
    shown.closedByPage = SignalConnection(notification, "closed", G_CALLBACK(onClosedByPage), this);
    // "default" is the action a service invokes for a click on the notification itself, and the
    // only one onServiceSignal accepts for a page.
    notify(key, webkit_notification_get_title(notification),
           webkit_notification_get_body(notification), {{"default", "Open"}});
}

void DesktopNotifications::show(const platform::DesktopNotice& notice,
                                platform::Platform::NoticeChosen chosen) {
    if (!bus_) return;
    const std::uint64_t key = nextKey_++;
    // Creates the entry with no WebKit object, which is what marks it as the app's own.
    shown_[key].chosen = std::move(chosen);
    Actions actions;
    for (const auto& action : notice.actions) actions.emplace_back(action.id, action.label);
    notify(key, notice.title.c_str(), notice.body.c_str(), actions);
}

void DesktopNotifications::notify(std::uint64_t key, const char* title, const char* body,
                                  const Actions& actions) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    // The service takes one flat list of ids and labels in turn: {{"default", "Open"}} becomes
    // ["default", "Open"].
    for (const auto& [id, label] : actions) {
        g_variant_builder_add(&list, "s", id.c_str());
        g_variant_builder_add(&list, "s", label.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // The desktop entry's name without ".desktop", by which the service finds our name and icon.
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kApplicationId));
    // The text is plain text; a service that reads markup in the body must not see the page's
    // (or a file name's) tags as its own.
    gchar* escaped = g_markup_escape_text(body != nullptr ? body : "", -1);
    // The 0 asks for a new notification rather than replacing one, and the -1 leaves the time on
    // screen to the service. The strings are copied into the variant and both builders are used
    // up, so `escaped` can be freed right after.
    GVariant* parameters =
        g_variant_new("(susssasa{sv}i)", g_get_application_name(), 0u, g_get_prgname(),
                      title != nullptr ? title : "", escaped, &list, &hints, -1);
    g_free(escaped);
    g_dbus_connection_call(bus_.get(), kService, kPath, kService, "Notify", parameters,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                           onNotified, new Pending{this, key});
}

void DesktopNotifications::onNotified(GObject* bus, GAsyncResult* result, gpointer data) {
    // Takes over the Pending made in notify(), so that every return below frees it.
    const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GErrorPtr error;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out());
    if (reply == nullptr) {
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // we are gone
        g_warning("the desktop did not show a notification: %s", error.get()->message);
        // Does nothing if the page closed the notification before the failure came in.
        pending->self->shown_.erase(pending->key);
        return;
    }
    std::uint32_t serviceId = 0;
    g_variant_get(reply, "(u)", &serviceId);
    g_variant_unref(reply);
    auto& shown = pending->self->shown_;
    const auto it = shown.find(pending->key);
    // Say the page closes its notification while serviceId is still 0: onClosedByPage drops the
    // entry but has no id to send. When the reply then brings id 12, no entry is found and 12 is
    // closed here.
    if (it == shown.end()) {
        pending->self->closeOnService(serviceId);  // the page closed it meanwhile
    } else {
        it->second.serviceId = serviceId;
    }
}

// The signal brings only the object, so the entry is found by comparing pointers. With no service
// id yet, the entry just goes and onNotified does the closing.
void DesktopNotifications::onClosedByPage(WebKitNotification* notification, gpointer self) {
    auto* notifications = static_cast<DesktopNotifications*>(self);
    for (auto it = notifications->shown_.begin(); it != notifications->shown_.end(); ++it) {
        if (it->second.notification.get() != notification) continue;
        if (it->second.serviceId != 0) notifications->closeOnService(it->second.serviceId);
        // Erasing the entry gives up its reference, which could be the last one, in the middle of
        // the object's own emission; this extra one holds it until the main loop is idle.
        unrefLater(g_object_ref(notification));  // it is emitting this signal
        notifications->shown_.erase(it);
        return;
    }
}

void DesktopNotifications::onServiceSignal(GDBusConnection*, const gchar*, const gchar*,
                                           const gchar*, const gchar* signal, GVariant* parameters,
                                           gpointer self) {
    auto* notifications = static_cast<DesktopNotifications*>(self);
    // Each branch checks the argument types before unpacking, because g_variant_get demands a
    // matching format.
    if (g_strcmp0(signal, "ActivationToken") == 0 &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        std::uint32_t id = 0;
        const gchar* token = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &token);
        const auto it = notifications->findService(id);
        // `token` points into `parameters`; the assignment copies it, so it lasts until
        // ActionInvoked arrives.
        if (it != notifications->shown_.end()) it->second.activationToken = token;
    } else if (g_strcmp0(signal, "ActionInvoked") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        std::uint32_t id = 0;
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        const auto it = notifications->findService(id);
        if (it == notifications->shown_.end()) return;
        // The token stands for this click alone.
        const platform::Activation activation{
            std::exchange(it->second.activationToken, std::nullopt)};
        if (!it->second.notification) {
            // The app's own notice: one choice, then it is done.
            const auto chosen = std::move(it->second.chosen);
            // The callback was moved out first because erasing destroys the entry. Erasing before
            // the call lets the callback change shown_ freely, and a later NotificationClosed for
            // this id finds nothing. `action` belongs to `parameters` and stays valid.
            notifications->shown_.erase(it);
            if (chosen) chosen(action, activation);
            return;
        }
        if (g_strcmp0(action, "default") != 0) return;
        const auto notification =
            GObjectPtr<WebKitNotification>::retain(it->second.notification.get());
        // The page may close the notification in answer to the click, which erases the entry; the
        // reference taken above keeps the object alive, and `it` must not be used from here on.
        webkit_notification_clicked(notification.get());  // the page's click event
        if (notifications->activated_) notifications->activated_(activation);
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        std::uint32_t id = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        const auto it = notifications->findService(id);
        if (it == notifications->shown_.end()) return;
        if (!it->second.notification) {
            // Dismissed without a choice: the callback is dropped without being run.
            notifications->shown_.erase(it);
            return;
        }
        // Gone from the desktop: the page hears of it (its close event), nothing goes back.
        const auto notification =
            GObjectPtr<WebKitNotification>::retain(it->second.notification.get());
        // Must come before the close below, which makes the object emit "closed": onClosedByPage
        // would otherwise find the entry and ask the service to close an id that is already gone.
        notifications->shown_.erase(it);
        webkit_notification_close(notification.get());
    }
}

// Sent without a callback and without cancellable_, which the destructor has already cancelled by
// the time it closes what is left.
void DesktopNotifications::closeOnService(std::uint32_t serviceId) {
    g_dbus_connection_call(bus_.get(), kService, kPath, kService, "CloseNotification",
                           g_variant_new("(u)", serviceId), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
}

std::map<std::uint64_t, DesktopNotifications::Shown>::iterator DesktopNotifications::findService(
    std::uint32_t serviceId) {
    // Entries still waiting for their reply hold 0 as well, so a search for 0 would hit one of
    // those.
    if (serviceId == 0) return shown_.end();  // the service never answers 0
    for (auto it = shown_.begin(); it != shown_.end(); ++it) {
        if (it->second.serviceId == serviceId) return it;
    }
    return shown_.end();
}

}  // namespace quovan::gtk
