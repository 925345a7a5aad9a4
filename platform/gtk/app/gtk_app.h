#pragma once
// The application: a GtkApplication with a fixed id, so that a second launch only activates the
// first process (which the core sees as a reopen). It also carries the main menu (actions,
// accelerators and the header-bar menu) and the launcher badge.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/app_id.h"
#include "platform/gtk/bus/launcher_entry.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/ui.h"

namespace quovan::gtk {

class GtkWindowImpl;

// The program name, which stays the window class (StartupWMClass); the application and desktop
// ids are base/app_id.h's.
inline constexpr const char* kProgramName = "quovan-hub";

class GtkApp final : public platform::Application {
  public:
    GtkApp();
    ~GtkApp() override;
    GtkApp(const GtkApp&) = delete;
    GtkApp& operator=(const GtkApp&) = delete;

    void setDelegate(platform::ApplicationDelegate* delegate) override;
    void setActivationPolicyRegular() override;
    int run() override;
    void activateIgnoringOtherApps(bool ignore) override;
    bool isActive() const override;
    void setMainMenu(const platform::Menu& menu) override;
    void setMenuItemState(const std::string& action, bool on) override;
    void setDockBadge(std::optional<std::int64_t> count) override;
    void setPrefersDarkStyle(std::optional<bool> dark) override;

    GtkApplication* native() const { return app_.get(); }
    platform::ApplicationDelegate* delegate() const { return delegate_; }
    // The one window registers itself, so that the menu and activation can reach it.
    void attachWindow(GtkWindowImpl* window);
    void detachWindow(GtkWindowImpl* window);
    void quit();
    // Started by the login entry: where the app already runs, this start only ends.
    void setStartedAtLogin(bool atLogin) { startedAtLogin_ = atLogin; }

  private:
    friend struct ActivationHooks;
    static void onActivate(GApplication* app, gpointer self);
    static void onMenuAction(GSimpleAction* action, GVariant* parameter, gpointer data);
    void addMenuItems(const platform::Menu& menu, GMenu* into);
    void installMenu();
    void perform(const platform::MenuItem& item);

    GObjectPtr<GtkApplication> app_;
    platform::ApplicationDelegate* delegate_ = nullptr;
    bool launched_ = false;
    bool startedAtLogin_ = false;
    // The token of the activation being emitted, taken off its platform data (ActivationHooks).
    std::optional<std::string> pendingToken_;
    std::optional<gboolean> toolkitPrefersDark_;  // as GTK had it before the app said anything
    GtkWindowImpl* window_ = nullptr;
    GObjectPtr<GMenu> menuModel_;
    struct MenuEntry {
        GtkApp* app;
        platform::MenuItem item;
    };
    std::vector<std::unique_ptr<MenuEntry>> menuEntries_;
    std::vector<GObjectPtr<GSimpleAction>> menuActions_;
    std::unique_ptr<LauncherEntry> launcher_;
    SignalConnection activate_;
};

}  // namespace quovan::gtk
