#pragma once
// The status button: a StatusNotifierItem exported on the session bus and registered with the
// desktop's StatusNotifierWatcher whenever one is there. A click in the tray (Activate) runs the
// button's action; its Title and ToolTip carry the unread title. While the hub is unavailable its
// icon and tool tip say so, beside an empty title.

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/ui.h"

namespace quovan::gtk {

inline constexpr const char* kStatusItemPath = "/StatusNotifierItem";

class GtkStatusButton final : public platform::StatusButton {
  public:
    // `connection` may be null (no session bus): the button then shows nowhere.
    GtkStatusButton(GDBusConnection* connection, std::string iconThemePath);
    ~GtkStatusButton() override;
    GtkStatusButton(const GtkStatusButton&) = delete;
    GtkStatusButton& operator=(const GtkStatusButton&) = delete;

    bool setImage(const std::string& symbolName,
                  const std::string& accessibilityDescription) override;
    void setImagePosition(platform::ImagePosition position) override;
    void setAction(std::function<void(const platform::Activation&)> action) override;
    void setTitle(const std::string& title) override;
    void setAvailability(bool available, const std::string& note) override;

    const std::string& busName() const { return busName_; }
    // Whether a status area (a StatusNotifierHost, through the watcher) shows items.
    void observeHosts(std::function<void(bool)> changed);

  private:
    static void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                             gpointer self);
    static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError**, gpointer self);
    static void onWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
    static void onWatcherVanished(GDBusConnection*, const gchar*, gpointer self);
    static void onHostsSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar*, GVariant*, gpointer self);
    static void onHostsAnswer(GObject* source, GAsyncResult* result, gpointer question);
    // Asks the watcher there now whether a host is registered.
    void askHosts();
    void hostsAnswered(GVariant* answer, const GError* error);
    void reportHosts(bool shown);
    void emit(const char* signal, GVariant* parameters);
    std::string itemTitle() const;
    // The icon in the tray: the app's own, or its offline look while the hub is unavailable.
    std::string currentIcon() const;
    std::string toolTipHeading() const;

    GObjectPtr<GDBusConnection> connection_;
    std::string busName_;
    std::string iconThemePath_;
    std::string iconName_;
    std::string description_;
    std::string title_;
    bool available_ = true;
    std::string note_;
    std::function<void(const platform::Activation&)> action_;
    // The tray's token of the click that comes next (ProvideXdgActivationToken).
    std::optional<std::string> pendingToken_;
    guint registration_ = 0;
    guint ownership_ = 0;
    guint watch_ = 0;
    guint hostSignals_ = 0;
    // Ends the questions still out when the button goes.
    GObjectPtr<GCancellable> cancellable_;
    std::function<void(bool)> hostsChanged_;
    std::optional<bool> hostsShown_;
    // The watcher's unique name while it is there, and a count of its comings and goings: an
    // answer from a watcher that has gone since it was asked says nothing any more.
    std::string watcherOwner_;
    unsigned watcherTurn_ = 0;
};

class GtkStatusItem final : public platform::StatusItem {
  public:
    GtkStatusItem(GDBusConnection* connection, std::string iconThemePath)
        : button_(connection, std::move(iconThemePath)) {}
    platform::StatusButton* button() override { return &button_; }
    void observeHosts(std::function<void(bool)> changed) override {
        button_.observeHosts(std::move(changed));
    }

  private:
    GtkStatusButton button_;
};

}  // namespace quovan::gtk
