#include "platform/gtk/bus/status_item.h"

#include <gdk/gdkwayland.h>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <utility>

#include "platform/gtk/app/gtk_app.h"
#include "platform/gtk/rules/status_texts.h"

namespace quovan::gtk {

namespace {

constexpr const char* kInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
  </interface>
</node>)xml";

// The symbols the core asks for, as icons of this desktop.
const char* iconForSymbol(const std::string& symbol) {
    if (symbol == "bubble.left.and.bubble.right") return kProgramName;  // our two bubbles
    return nullptr;
}

// Our two bubbles greyed, beside the app's icon in our icon theme folder.
constexpr const char* kUnavailableIcon = "quovan-hub-offline";

GDBusInterfaceInfo* interfaceInfo() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return node != nullptr ? node->interfaces[0] : nullptr;
}

GVariant* emptyPixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

}  // namespace

GtkStatusButton::GtkStatusButton(GDBusConnection* connection, std::string iconThemePath)
    : connection_(GObjectPtr<GDBusConnection>::retain(connection)),
      iconThemePath_(std::move(iconThemePath)),
      cancellable_(g_cancellable_new()) {
    static std::atomic<int> serial{0};
    busName_ =
        "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    if (!connection_) {
        hostsShown_ = false;  // no session bus, so no status area
        return;
    }
    if (interfaceInfo() == nullptr) return;
    static const GDBusInterfaceVTable vtable = {onMethodCall, onGetProperty, nullptr, {}};
    registration_ = g_dbus_connection_register_object(
        connection_.get(), kStatusItemPath, interfaceInfo(), &vtable, this, nullptr, nullptr);
    ownership_ = g_bus_own_name_on_connection(connection_.get(), busName_.c_str(),
                                              G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                              nullptr, nullptr);
    // Hosts come and go under one watcher; the bus matches the watcher's name to its owner.
    hostSignals_ = g_dbus_connection_signal_subscribe(
        connection_.get(), kWatcher, kWatcher, nullptr, "/StatusNotifierWatcher", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, onHostsSignal, this, nullptr);
    // Exported either way; registered with each watcher that appears (trays come and go).
    watch_ =
        g_bus_watch_name_on_connection(connection_.get(), kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       onWatcherAppeared, onWatcherVanished, this, nullptr);
}

GtkStatusButton::~GtkStatusButton() {
    g_cancellable_cancel(cancellable_.get());
    if (hostSignals_ != 0) g_dbus_connection_signal_unsubscribe(connection_.get(), hostSignals_);
    if (watch_ != 0) g_bus_unwatch_name(watch_);
    if (ownership_ != 0) g_bus_unown_name(ownership_);
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
}

bool GtkStatusButton::setImage(const std::string& symbolName,
                               const std::string& accessibilityDescription) {
    const char* icon = iconForSymbol(symbolName);
    description_ = accessibilityDescription;
    iconName_ = icon != nullptr ? icon : "";
    emit("NewIcon", nullptr);
    emit("NewTitle", nullptr);
    emit("NewToolTip", nullptr);
    return icon != nullptr;
}

// A tray draws the icon and then its label; nothing else to arrange.
void GtkStatusButton::setImagePosition(platform::ImagePosition) {}

void GtkStatusButton::setAction(std::function<void(const platform::Activation&)> action) {
    action_ = std::move(action);
}

void GtkStatusButton::setTitle(const std::string& title) {
    // The count is read every few seconds: a title that did not change wakes no tray.
    if (title == title_) return;
    title_ = title;
    emit("NewTitle", nullptr);
    emit("NewToolTip", nullptr);
    emit("XAyatanaNewLabel", g_variant_new("(ss)", title_.c_str(), ""));
}

void GtkStatusButton::setAvailability(bool available, const std::string& note) {
    if (available == available_ && note == note_) return;
    const std::string icon = currentIcon();
    available_ = available;
    note_ = note;
    // Only what changed wakes the tray.
    if (currentIcon() != icon) emit("NewIcon", nullptr);
    emit("NewToolTip", nullptr);
}

std::string GtkStatusButton::itemTitle() const {
    return statusItemTitle(description_, title_);
}

std::string GtkStatusButton::currentIcon() const {
    return available_ || iconName_.empty() ? iconName_ : kUnavailableIcon;
}

std::string GtkStatusButton::toolTipHeading() const {
    return statusItemHeading(description_, available_, note_);
}

void GtkStatusButton::emit(const char* signal, GVariant* parameters) {
    if (!connection_ || registration_ == 0) {
        if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
        return;
    }
    g_dbus_connection_emit_signal(connection_.get(), nullptr, kStatusItemPath, kInterface, signal,
                                  parameters, nullptr);
}

void GtkStatusButton::onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* method, GVariant* parameters,
                                   GDBusMethodInvocation* invocation, gpointer self) {
    auto* button = static_cast<GtkStatusButton*>(self);
    const std::string name = method;
    // A Wayland tray hands over a token of the user's click before Activate: it goes with that
    // click (and with no later one), so that the window it brings forward may come in front.
    if (name == "ProvideXdgActivationToken") {
        const gchar* token = nullptr;
        g_variant_get(parameters, "(&s)", &token);
        GdkDisplay* display = gdk_display_get_default();
        if (display != nullptr && GDK_IS_WAYLAND_DISPLAY(display) && token != nullptr && *token) {
            button->pendingToken_ = token;
        }
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // A click, primary or middle, is the button's action; there is no menu and no scrolling.
    if (name == "Activate" || name == "SecondaryActivate") {
        const platform::Activation activation{std::exchange(button->pendingToken_, std::nullopt)};
        if (button->action_) button->action_(activation);
    }
}

GVariant* GtkStatusButton::onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                         const gchar* property, GError**, gpointer self) {
    auto* button = static_cast<GtkStatusButton*>(self);
    const std::string name = property;
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(kProgramName);
    if (name == "Title") return g_variant_new_string(button->itemTitle().c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconName") return g_variant_new_string(button->currentIcon().c_str());
    if (name == "IconThemePath") return g_variant_new_string(button->iconThemePath_.c_str());
    if (name == "IconPixmap") return emptyPixmaps();
    if (name == "OverlayIconName" || name == "AttentionIconName") return g_variant_new_string("");
    if (name == "ToolTip") {
        return g_variant_new("(s@a(iiay)ss)", button->currentIcon().c_str(), emptyPixmaps(),
                             button->toolTipHeading().c_str(), button->title_.c_str());
    }
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "Menu") return g_variant_new_object_path("/NO_DBUSMENU");
    if (name == "XAyatanaLabel") return g_variant_new_string(button->title_.c_str());
    return nullptr;
}

void GtkStatusButton::onWatcherAppeared(GDBusConnection* connection, const gchar*,
                                        const gchar* owner, gpointer self) {
    auto* button = static_cast<GtkStatusButton*>(self);
    button->watcherOwner_ = owner;
    ++button->watcherTurn_;
    g_dbus_connection_call(connection, owner, "/StatusNotifierWatcher", kWatcher,
                           "RegisterStatusNotifierItem",
                           g_variant_new("(s)", button->busName_.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    button->askHosts();
}

void GtkStatusButton::onWatcherVanished(GDBusConnection*, const gchar*, gpointer self) {
    auto* button = static_cast<GtkStatusButton*>(self);
    button->watcherOwner_.clear();
    ++button->watcherTurn_;
    button->reportHosts(false);
}

void GtkStatusButton::onHostsSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* signal, GVariant*, gpointer self) {
    // One host going says nothing of the others: the watcher's property does.
    if (g_strcmp0(signal, "StatusNotifierHostRegistered") == 0 ||
        g_strcmp0(signal, "StatusNotifierHostUnregistered") == 0) {
        static_cast<GtkStatusButton*>(self)->askHosts();
    }
}

namespace {

// A question to one watcher, as it was when asked.
struct HostsQuestion {
    GtkStatusButton* button;
    unsigned turn;
};

// The errors of a watcher that is no longer on the bus (a status area going unregisters its hosts
// and leaves at once, so the question asked on the first often finds nobody).
bool watcherGone(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED);
}

}  // namespace

void GtkStatusButton::askHosts() {
    // No watcher, no host: its going has been reported.
    if (watcherOwner_.empty()) return;
    // Asked of the watcher there now, by its unique name: never of a successor the bus would
    // start in its place.
    g_dbus_connection_call(connection_.get(), watcherOwner_.c_str(), "/StatusNotifierWatcher",
                           "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kWatcher, "IsStatusNotifierHostRegistered"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                           cancellable_.get(), onHostsAnswer,
                           new HostsQuestion{this, watcherTurn_});
}

void GtkStatusButton::onHostsAnswer(GObject* source, GAsyncResult* result, gpointer question) {
    const std::unique_ptr<HostsQuestion> asked(static_cast<HostsQuestion*>(question));
    GErrorPtr error;
    GVariant* answer =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
    // Cancelled: the button is gone.
    if (answer == nullptr && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    // The watcher asked has gone (or another came) since: what it said is out of date.
    if (asked->turn == asked->button->watcherTurn_)
        asked->button->hostsAnswered(answer, error.get());
    if (answer != nullptr) g_variant_unref(answer);
}

void GtkStatusButton::hostsAnswered(GVariant* answer, const GError* error) {
    if (answer == nullptr) {
        // A watcher that does not tell: watchers come with the status area that runs them.
        reportHosts(!watcherGone(error));
        return;
    }
    GVariant* value = nullptr;
    g_variant_get(answer, "(v)", &value);
    const bool shown = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                       g_variant_get_boolean(value) != FALSE;
    g_variant_unref(value);
    reportHosts(shown);
}

void GtkStatusButton::reportHosts(bool shown) {
    if (hostsShown_ == shown) return;
    hostsShown_ = shown;
    if (hostsChanged_) hostsChanged_(shown);
}

void GtkStatusButton::observeHosts(std::function<void(bool)> changed) {
    hostsChanged_ = std::move(changed);
    if (hostsShown_ && hostsChanged_) hostsChanged_(*hostsShown_);
}

}  // namespace quovan::gtk
