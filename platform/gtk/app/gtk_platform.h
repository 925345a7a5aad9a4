#pragma once
// Makes the GTK backend's objects and answers the desktop-wide questions (screens, settings,
// folders, opening URLs).

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/app/gtk_app.h"
#include "platform/gtk/bus/appearance_watch.h"
#include "platform/gtk/bus/desktop_notifications.h"
#include "platform/gtk/bus/system_watch.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/ui.h"
#include "platform/web.h"

namespace quovan::gtk {

struct BackendOptions {
    std::string openLog;              // test builds: record URLs here instead of opening them
    std::string iconThemePath;        // where our own icons are, if not in the system theme
    bool softwareRendering = false;   // no GPU to composite on: pages are painted in software
    bool mockCaptureDevices = false;  // test builds: the engine's stand-in camera and microphone
    // Variables the app was given with other values than this process now holds (none: not set):
    // programs the app opens get them as given.
    std::vector<std::pair<std::string, std::optional<std::string>>> givenVariables;
    double panelWidth = 0;        // the narrow panel's (a saved frame that is the panel)
    bool startedAtLogin = false;  // by the login entry
};

class GtkPlatform final : public platform::Platform {
  public:
    explicit GtkPlatform(BackendOptions options);
    ~GtkPlatform() override;

    platform::Application& application() override { return app_; }
    std::unique_ptr<platform::WebView> makeWebView(
        platform::Rect frame, const platform::WebViewConfiguration& configuration) override;
    std::unique_ptr<platform::Window> makeWindow(platform::Rect contentRect,
                                                 platform::WindowStyleMask style) override;
    std::unique_ptr<platform::Button> makeButton(const std::string& title,
                                                 std::function<void()> action) override;
    std::unique_ptr<platform::TitlebarAccessory> makeTitlebarAccessory(
        platform::Rect viewFrame) override;
    std::unique_ptr<platform::StatusItem> makeStatusItem(
        platform::StatusItemLength length) override;
    std::optional<platform::Screen> mainScreen() const override;
    std::unique_ptr<platform::Timer> scheduleRepeatingTimer(double seconds,
                                                            std::function<void()> fire) override;
    std::unique_ptr<platform::Timer> scheduleTimer(double seconds,
                                                   std::function<void()> fire) override;
    void observeSystem(platform::SystemObserver* observer) override;
    void observeAppearance(platform::AppearanceObserver* observer) override;
    std::optional<std::string> userDefaultString(const std::string& key) const override;
    void openUrl(const std::string& url) override;
    std::optional<std::string> downloadsDirectory() const override;
    std::optional<std::string> configDirectory() const override;
    std::optional<std::string> executablePath() const override;
    std::optional<std::vector<std::string>> pinnedLaunchers() const override;
    void setPinnedLaunchers(const std::vector<std::string>& ids) override;
    void showNotice(const platform::DesktopNotice& notice, NoticeChosen activated) override;
    void openFile(const std::string& path) override;
    void showInFolder(const std::string& path) override;
    std::chrono::steady_clock::time_point now() const override {
        return std::chrono::steady_clock::now();
    }
    std::vector<std::string> spellingDictionaries() const override;
    std::vector<std::string> localeLanguages() const override;

  private:
    BackendOptions options_;
    GtkApp app_;
    std::unique_ptr<SystemWatch> systemWatch_;          // only while someone listens
    std::unique_ptr<AppearanceWatch> appearanceWatch_;  // the same
    // The app's own notices (finished downloads); made with the first.
    std::unique_ptr<DesktopNotifications> notices_;
    GObjectPtr<GCancellable> cancellable_{g_cancellable_new()};  // calls that may outlive us
};

}  // namespace quovan::gtk
