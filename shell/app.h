#pragma once
// The one application delegate: builds the desktop face at launch and owns it for the life of
// the process. It is also the web view's navigation, UI and download delegate and the handler of
// the page's title-bar messages. Its methods live in shell/app_<topic>.cpp; the rules they apply
// are plain functions and classes in web/, strips/ and the decision files of shell/.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/app_folders.h"
#include "base/settings.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "shell/appearance.h"
#include "shell/out_of_sight.h"
#include "shell/preferences.h"
#include "strips/title_strips.h"
#include "web/authentication.h"
#include "web/page_state.h"

namespace quovan {

// The collapse button's titles and tool tip. Ctrl stands where other desktops show Command.
inline constexpr const char* kCollapseTitle = "Collapse";
inline constexpr const char* kExpandTitle = "Expand";
inline constexpr const char* kCollapseToolTip = "Collapse to a narrow panel (Ctrl+Shift+K)";

// How this run of the desktop face was started.
struct LaunchOptions {
    bool atLogin = false;  // by the login entry: the window starts out of sight
    // Where the web data belongs; placed (earlier versions' data moved there) at launch, in the
    // instance that runs. None: the web view keeps it in memory.
    std::optional<WebDataFolders> webData;
    // The file that keeps the zoom levels and spelling languages chosen in the menu
    // (base/app_folders.h: preferencesFile). None: nothing is kept between runs.
    std::optional<std::string> preferencesFile;
};

// The menu item "Start at Login" and its action.
inline constexpr const char* kStartAtLoginTitle = "Start at Login";
inline constexpr const char* kStartAtLoginAction = "toggleStartAtLogin";
// The View menu's zoom items and the Edit menu's spelling languages, whose items' actions are
// this prefix and the dictionary's name.
inline constexpr const char* kZoomInTitle = "Zoom In";
inline constexpr const char* kZoomOutTitle = "Zoom Out";
inline constexpr const char* kActualSizeTitle = "Actual Size";
inline constexpr const char* kSpellingLanguagesTitle = "Spelling Languages";
inline constexpr const char* kSpellingLanguageAction = "spellingLanguage.";
// The notices of a finished or failed download, and their actions.
inline constexpr const char* kDownloadFinishedTitle = "Download finished";
inline constexpr const char* kDownloadFailedTitle = "Download failed";
inline constexpr std::string_view kNoticeDefaultAction = "default";  // the notice itself
inline constexpr std::string_view kOpenAction = "open";
inline constexpr std::string_view kShowInFolderAction = "show-in-folder";

class App : public platform::ApplicationDelegate,
            public platform::NavigationDelegate,
            public platform::UIDelegate,
            public platform::ScriptMessageHandler {
  public:
    App(const Settings& settings, platform::Platform& platform, LaunchOptions options = {});
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Application (shell/app.cpp)
    void applicationDidFinishLaunching() override;
    bool applicationShouldHandleReopen(bool hasVisibleWindows,
                                       const platform::Activation& activation) override;
    // Hides the window where the status area shows the item, else minimizes it
    // (shell/app_out_of_sight.cpp).
    void windowShouldClose() override;

    // Actions
    void reloadPage();
    void goBack();
    // A click on the status button, with the status area's token for it where it gave one.
    void statusClicked(const platform::Activation& activation = {});
    void toggleCollapse();  // shell/app_panel.cpp
    // Writes or removes the login entry (shell/app_out_of_sight.cpp).
    void toggleStartAtLogin();
    // The page's zoom, of the window or of the panel, whichever it is now (shell/app_zoom.cpp).
    void zoomIn();
    void zoomOut();
    void actualSize();
    // Ticks or unticks a dictionary of the Edit menu's spelling languages (shell/app_spelling.cpp).
    void toggleSpellingLanguage(const std::string& dictionary);

    void buildMenu();   // shell/app_menu.cpp
    void readUnread();  // shell/app_unread.cpp

    // Navigation policy (shell/app_navigation.cpp) and downloads (shell/app_downloads.cpp)
    platform::NavigationActionPolicy decidePolicyForNavigationAction(
        const platform::NavigationAction& action) override;
    platform::NavigationResponsePolicy decidePolicyForNavigationResponse(
        const platform::NavigationResponse& response) override;
    void didCommitNavigation() override;
    std::optional<std::string> decideDownloadDestination(
        const std::string& suggestedFilename) override;
    void downloadDidEnd(const std::string& destination, bool finished) override;
    // When the hub cannot be shown: its process ended on its own, a load failed, or the page
    // stopped answering (shell/app_page_state.cpp)
    void webContentProcessDidTerminate(platform::WebContentProcessTermination reason) override;
    bool didFailNavigation(const platform::LoadFailure& failure) override;
    void webContentProcessResponsivenessChanged(bool responsive) override;
    void pageWaitsOnDialog() override;
    void zoomWithPointer(platform::ZoomDirection direction) override;  // shell/app_zoom.cpp

    // New windows (shell/app_navigation.cpp); file pickers, alerts and permissions
    // (shell/app_dialogs.cpp)
    void createWebView(const platform::NavigationAction& action) override;
    void runOpenPanel(const platform::OpenPanelParameters& parameters,
                      std::function<void(std::optional<std::vector<std::string>>)> done) override;
    void runJavaScriptAlert(const std::string& message, std::function<void()> done) override;
    void runJavaScriptConfirm(const std::string& message, std::function<void(bool)> done) override;
    platform::PermissionDecision requestMediaCapturePermission(
        const platform::FrameInfo& origin, platform::MediaCaptureType type) override;
    std::string mediaCaptureQuestion(const platform::FrameInfo& origin,
                                     platform::MediaCaptureType type) override;
    // Proxies and sites that ask for a user name and password (shell/app_dialogs.cpp)
    platform::AuthenticationDecision decideAuthentication(
        const platform::AuthenticationChallenge& challenge) override;
    void authenticationGiven(const platform::AuthenticationChallenge& challenge,
                             const std::string& userName) override;
    platform::AuthenticationAction authenticationCancelled(
        const platform::AuthenticationChallenge& challenge) override;
    void notificationActivated(const platform::Activation& activation) override;

    // Title strip messages (shell/app_title_messages.cpp)
    void didReceiveScriptMessage(const platform::ScriptMessage& message) override;

    // What the desktop face is made of, for those who look on: empty until launch.
    platform::Window* window() const { return window_.get(); }
    platform::WebView* webView() const { return web_.get(); }
    platform::StatusItem* statusItem() const { return status_.get(); }
    platform::Button* collapseButton() const { return collapseButton_.get(); }
    platform::Timer* unreadTimer() const { return unreadTimer_.get(); }
    // Whether the window is the narrow panel, and the full window it expands to.
    bool collapsed() const { return collapsed_; }
    const std::optional<platform::Rect>& fullFrame() const { return fullFrame_; }
    // The drag areas the page on screen declared.
    const TitleStrips& titleStrips() const { return strips_; }
    // What the user chose in the menu, as it is kept.
    const Preferences& preferences() const { return preferences_; }

  private:
    // The window (or the panel, as it is) in front, and the app active. The user's act that asked
    // for it goes with it: its token is for the window that comes in front.
    void bringForward(const platform::Activation& activation);
    // toggleCollapse, then the window or panel that results in front with the user's act.
    void toggleCollapse(const platform::Activation& activation);
    // The two halves of toggleCollapse, which then brings the window in front
    // (shell/app_panel.cpp); the panel goes to the right edge of `screen`.
    void expandPanel();
    void collapseToPanel(const platform::Screen& screen);
    // The notice of a proxy that waits for the user's sign-in, when one does.
    void noteProxyWaiting();
    // Closes the window as `how` says.
    void goOutOfSight(OutOfSight how);
    // What the status area shows, as the platform reports it (shell/app_out_of_sight.cpp).
    void statusHostsChanged(bool shown);
    // A start out of sight, once it is known how (or the wait for the status area is over).
    void startOutOfSight(StartShow how);
    void finishStartWithoutHosts();
    // The login entry's file, where the platform knows the settings folder.
    std::optional<std::string> loginEntryPath() const;
    // Points a login entry an earlier version left with a program that no longer starts at
    // this one (shell/app_out_of_sight.cpp).
    void mendLoginEntry();
    // A launcher pinned under a former desktop id is pinned under the current one instead.
    void carryPinnedLauncher();
    // An action for a button, menu item or timer: it does nothing once the App is gone.
    std::function<void()> weakAction(void (App::*action)()) const;
    // The zoom level of the window's shape now, on the page (shell/app_zoom.cpp).
    void changeZoom(zoom::Change change);
    void showZoom();
    // The spelling languages from the choice and the dictionaries, told to the page; the Edit
    // menu's items (shell/app_spelling.cpp).
    void chooseSpellingLanguages();
    platform::MenuItem spellingMenu() const;
    // Keeps what the user chose for the next run.
    void keepPreferences();

    const Settings& settings_;
    platform::Platform& platform_;
    const LaunchOptions options_;
    // State, in the order the desktop face builds it. Empty until launch, then set for good.
    std::unique_ptr<platform::Window> window_;
    std::unique_ptr<platform::WebView> web_;
    std::unique_ptr<platform::StatusItem> status_;
    std::unique_ptr<platform::Button> collapseButton_;
    bool collapsed_ = false;
    std::optional<platform::Rect> fullFrame_;
    std::unique_ptr<platform::Timer> unreadTimer_;
    TitleStrips strips_;
    // Whether a status area shows the item; empty until the platform knows.
    std::optional<bool> itemShown_;
    // A start out of sight that waits to learn the status area, and its limit.
    bool startPending_ = false;
    std::unique_ptr<platform::Timer> startLimit_;
    // The app hid the window (it may have to come to the taskbar when the status area goes).
    bool hidden_ = false;
    std::unique_ptr<platform::TitlebarAccessory> accessory_;
    // The desktop's light or dark style, followed from before the window shows until the end.
    AppearanceFollower appearance_;
    bool followsAppearance_ = false;
    // Download destinations handed out and not yet ended: never handed out twice.
    std::set<std::string> reservedDownloads_;
    // What the window and the status button show while the hub cannot be shown, and when it is
    // tried again.
    web::PageState pageState_;
    // The zoom levels and spelling languages chosen, read at launch and kept at every change.
    Preferences preferences_;
    // The level the page is drawn at now (the engine starts at actual size).
    double shownZoom_ = zoom::kActualSize;
    // The installed dictionaries, and the ones spelling is checked with.
    std::vector<std::string> dictionaries_;
    std::vector<std::string> spellingLanguages_;
    // Who is asked for a password, and who no longer, until the user reloads.
    web::AuthenticationGuard authentication_;
    // Completions that may outlive the App hold this weakly and do nothing once it is gone.
    std::shared_ptr<App*> self_;
};

}  // namespace quovan
