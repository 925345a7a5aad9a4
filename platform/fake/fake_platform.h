#pragma once
// A recording stand-in for the native platform, for the core's tests. Every call the core makes
// becomes one readable line in `calls` (queries start with "? " and show their answer), and the
// tests set the state the core reads (screens, active/key/visible, user defaults) and fire what
// the platform would fire (timers, button clicks, script completions, sheet answers).

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/web.h"

namespace quovan::fake {

using namespace quovan::platform;

std::string describe(Rect r);
std::string quote(const std::string& text);

// The calls, in order, shared by every fake object of one platform.
struct Recorder {
    std::vector<std::string> calls;
    void add(std::string line) { calls.push_back(std::move(line)); }
    // The calls without the queries.
    std::vector<std::string> commands() const;
    // The calls that start with `prefix`.
    std::vector<std::string> startingWith(const std::string& prefix) const;
    void clear() { calls.clear(); }
};

class FakePlatform;
class FakeWindow;

// An engine request as tests make it: the label names it in the recorded calls.
struct FakeActionRequest : ActionRequest {
    explicit FakeActionRequest(std::string label) : label(std::move(label)) {}
    std::string label;
};

class FakeWebView : public WebView {
  public:
    FakeWebView(FakePlatform& platform, Rect frame, WebViewConfiguration configuration);
    ~FakeWebView() override;

    void setCustomUserAgent(const std::string& userAgent) override;
    void setNavigationDelegate(NavigationDelegate* delegate) override;
    void setUIDelegate(UIDelegate* delegate) override;
    void setAllowsBackForwardNavigationGestures(bool allow) override;
    Rect bounds() const override;
    void addSubview(Overlay& overlay, Rect frame, Autoresizing autoresizing) override;
    void loadRequest(const UrlRequest& request) override;
    void loadActionRequest(const NavigationAction& action) override;
    void reload() override;
    bool canGoBack() const override;
    void goBack() override;
    void evaluateJavaScript(const std::string& script,
                            std::function<void(std::optional<std::string>)> done) override;
    void showPageNotice(const PageNotice& notice) override;
    void hidePageNotice() override;
    void terminateWebProcess() override;
    void setZoomLevel(double level) override;
    void setSpellCheckingLanguages(const std::vector<std::string>& dictionaries) override;
    bool resumeAuthentication() override;

    // Test side
    struct Evaluation {
        std::string script;
        std::function<void(std::optional<std::string>)> done;
    };
    const WebViewConfiguration configuration;
    std::string userAgent;
    NavigationDelegate* navigationDelegate = nullptr;
    UIDelegate* uiDelegate = nullptr;
    Overlay* overlay = nullptr;
    bool backHistory = false;  // what canGoBack answers
    std::deque<Evaluation> pending;
    FakeWindow* window = nullptr;      // the window whose content view this is
    std::optional<PageNotice> notice;  // the app's own page, while it is shown
    // The page's web process: terminateWebProcess ends it, and what loads next goes to a new one.
    int process = 1;
    // What the page was asked to load, in order (an address, or "reload"), and in which process.
    struct Load {
        std::string url;
        int process = 1;
        bool operator==(const Load&) const = default;
    };
    std::vector<Load> loads;
    double zoomLevel = 1;                        // as setZoomLevel left it
    std::vector<std::string> spellingLanguages;  // as setSpellCheckingLanguages left it
    // Requests for credentials kept waiting, as a test puts them; resumeAuthentication decides
    // about each again through the UI delegate and keeps what it answered in `resumed`.
    std::vector<AuthenticationChallenge> waitingAuthentication;
    std::vector<AuthenticationDecision> resumed;

    // Resizes the view; an overlay added to follow its width and height follows.
    void setBounds(Rect bounds);
    // Answers the oldest pending script; false when none is pending.
    bool completeNext(std::optional<std::string> result);

  private:
    FakePlatform& platform_;
    Rect bounds_;
    Autoresizing overlayResizing_;
};

class FakeWindow : public Window {
  public:
    FakeWindow(FakePlatform& platform, Rect contentRect, WindowStyleMask style);
    ~FakeWindow() override;

    void setTitle(const std::string& title) override;
    void setTitlebarAppearsTransparent(bool transparent) override;
    void setContentView(WebView& view) override;
    void setReleasedWhenClosed(bool released) override;
    void center() override;
    void setFrameAutosaveName(const std::string& name) override;
    void setCollectionBehavior(CollectionBehaviors behavior) override;
    void addTitlebarAccessory(TitlebarAccessory& accessory) override;
    // Recorded with the token it was given, if any.
    void makeKeyAndOrderFront(const Activation& activation) override;
    void orderOut() override;
    bool isVisible() const override;
    bool isKeyWindow() const override;
    Rect frame() const override;
    void setFrame(Rect frame, bool display, bool animate) override;
    void setLevel(WindowLevel level) override;
    void setRole(WindowRole role) override;
    std::optional<Screen> screen() const override;
    void performWindowDrag(const PressEvent& event) override;
    void performZoom() override;
    void performMiniaturize() override;
    bool respondsToZoomFill() const override;
    void performZoomFill() override;
    void beginOpenPanel(
        const OpenPanelOptions& options,
        std::function<void(int response, std::vector<std::string> urls)> done) override;
    void beginAlert(const AlertSpec& alert, std::function<void(int response)> done) override;

    // Test side: the state the core reads and writes.
    const Rect contentRect;
    const WindowStyleMask styleMask;
    std::string title;
    Rect currentFrame;
    WindowLevel level = WindowLevel::normal;
    WindowRole role = WindowRole::full;  // kept, not recorded: the panel tests read it
    bool visible = false;
    bool key = false;
    bool miniaturized = false;  // in the taskbar until makeKeyAndOrderFront
    bool zoomFill = false;      // what respondsToZoomFill answers
    std::optional<Screen> onScreen;
    struct OpenPanel {
        OpenPanelOptions options;
        std::function<void(int, std::vector<std::string>)> done;
    };
    struct Alert {
        AlertSpec spec;
        std::function<void(int)> done;
    };
    std::deque<OpenPanel> openPanels;
    std::deque<Alert> alerts;

  private:
    FakePlatform& platform_;
};

class FakeButton : public Button {
  public:
    FakeButton(FakePlatform& platform, std::string title, std::function<void()> action);
    ~FakeButton() override;
    void setTitle(const std::string& title) override;
    std::string title() const override;
    void setBezelStyle(BezelStyle style) override;
    void setToolTip(const std::string& toolTip) override;
    void setFrame(Rect frame) override;

    void click() const;  // what a click on the button does
    std::string toolTip;

  private:
    FakePlatform& platform_;
    std::string title_;
    std::function<void()> action_;
};

class FakeTitlebarAccessory : public TitlebarAccessory {
  public:
    FakeTitlebarAccessory(FakePlatform& platform, Rect viewFrame);
    void addSubview(Button& button) override;
    void setLayoutAttribute(TitlebarEnd end) override;

  private:
    FakePlatform& platform_;
};

class FakeStatusButton : public StatusButton {
  public:
    explicit FakeStatusButton(FakePlatform& platform);
    bool setImage(const std::string& symbolName,
                  const std::string& accessibilityDescription) override;
    void setImagePosition(ImagePosition position) override;
    void setAction(std::function<void(const Activation&)> action) override;
    void setTitle(const std::string& title) override;
    void setAvailability(bool available, const std::string& note) override;

    // A click, with the token the status area handed over for it.
    void click(const Activation& activation = {}) const;
    std::string title;
    bool available = true;
    std::string note;

  private:
    FakePlatform& platform_;
    std::function<void(const Activation&)> action_;
};

class FakeStatusItem : public StatusItem {
  public:
    FakeStatusItem(FakePlatform& platform, bool withButton);
    ~FakeStatusItem() override;
    StatusButton* button() override;
    void observeHosts(std::function<void(bool)> changed) override;
    FakeStatusButton* fakeButton() { return button_.get(); }
    // What the platform would tell: whether a status area shows the item now.
    void reportHosts(bool shown) const;

  private:
    FakePlatform& platform_;
    std::unique_ptr<FakeStatusButton> button_;
    std::function<void(bool)> hostsChanged_;
};

class FakeApplication : public Application {
  public:
    explicit FakeApplication(Recorder& recorder) : recorder_(recorder) {}
    void setDelegate(ApplicationDelegate* delegate) override;
    void setActivationPolicyRegular() override;
    int run() override;
    void activateIgnoringOtherApps(bool ignore) override;
    bool isActive() const override;
    void setMainMenu(const Menu& menu) override;
    void setMenuItemState(const std::string& action, bool on) override;
    void setDockBadge(std::optional<std::int64_t> count) override;
    void setPrefersDarkStyle(std::optional<bool> dark) override;

    // Test side
    ApplicationDelegate* delegate = nullptr;
    bool active = false;
    std::optional<Menu> mainMenu;
    std::map<std::string, bool> menuItemStates;  // set by setMenuItemState, by action
    std::optional<std::int64_t> dockBadge;
    std::optional<bool> prefersDark;

  private:
    Recorder& recorder_;
};

class FakePlatform : public Platform {
  public:
    FakePlatform();
    ~FakePlatform() override;

    Application& application() override;
    std::unique_ptr<WebView> makeWebView(Rect frame,
                                         const WebViewConfiguration& configuration) override;
    std::unique_ptr<Window> makeWindow(Rect contentRect, WindowStyleMask style) override;
    std::unique_ptr<Button> makeButton(const std::string& title,
                                       std::function<void()> action) override;
    std::unique_ptr<TitlebarAccessory> makeTitlebarAccessory(Rect viewFrame) override;
    std::unique_ptr<StatusItem> makeStatusItem(StatusItemLength length) override;
    std::optional<Screen> mainScreen() const override;
    std::unique_ptr<Timer> scheduleRepeatingTimer(double seconds,
                                                  std::function<void()> fire) override;
    std::unique_ptr<Timer> scheduleTimer(double seconds, std::function<void()> fire) override;
    void observeSystem(SystemObserver* observer) override;
    void observeAppearance(AppearanceObserver* observer) override;
    std::optional<std::string> userDefaultString(const std::string& key) const override;
    void openUrl(const std::string& url) override;
    std::optional<std::string> downloadsDirectory() const override;
    std::optional<std::string> configDirectory() const override;
    std::optional<std::string> executablePath() const override;
    std::optional<std::vector<std::string>> pinnedLaunchers() const override;
    void setPinnedLaunchers(const std::vector<std::string>& ids) override;
    void showNotice(const DesktopNotice& notice, NoticeChosen activated) override;
    void openFile(const std::string& path) override;
    void showInFolder(const std::string& path) override;
    std::chrono::steady_clock::time_point now() const override;
    std::vector<std::string> spellingDictionaries() const override;
    std::vector<std::string> localeLanguages() const override;

    // Test side: the settings of the platform...
    mutable Recorder recorder;
    FakeApplication app{recorder};
    std::optional<Screen> main;
    std::map<std::string, std::string> userDefaults;
    std::optional<std::string> downloads;
    std::optional<std::string> config;  // what configDirectory answers
    std::optional<std::string> executable = std::string("/usr/bin/quovan-hub");
    std::optional<std::vector<std::string>> pins;  // what pinnedLaunchers answers and keeps
    std::vector<std::string> dictionaries;         // what spellingDictionaries answers
    std::vector<std::string> locale;               // what localeLanguages answers
    bool statusItemsHaveButtons = true;
    bool hasSymbolImages = true;  // what setImage answers
    // A newly made window takes this screen, and this frame once centred.
    std::optional<Screen> windowScreen;
    std::vector<std::string> openedUrls;
    // Frames saved under an autosave name; setFrameAutosaveName restores from here.
    std::map<std::string, Rect> savedFrames;
    // What now() answers; tests move it forward (by hand, or with advance()).
    std::chrono::steady_clock::time_point clock{};
    // Who hears of the network and wake-ups (observeSystem).
    SystemObserver* systemObserver = nullptr;
    // Who hears of the desktop's colour scheme (observeAppearance).
    AppearanceObserver* appearanceObserver = nullptr;
    // The notices shown, with what runs when the user picks one of their actions.
    struct ShownNotice {
        DesktopNotice notice;
        NoticeChosen activated;
    };
    std::vector<ShownNotice> notices;

    // ...the objects it made that are still alive (null once destroyed)...
    FakeWebView* web = nullptr;
    FakeWindow* window = nullptr;
    FakeButton* button = nullptr;
    FakeStatusItem* statusItem = nullptr;

    // ...and the timers: each keeps its block even after its Timer is gone, so a test can
    // run a block that outlived its owner.
    struct ScheduledTimer {
        double seconds = 0;
        std::function<void()> fire;
        bool alive = true;
        bool repeats = true;
        std::chrono::steady_clock::time_point due{};  // one-shot timers: when they fire
    };
    std::vector<std::shared_ptr<ScheduledTimer>> timers;
    // Fires every live repeating timer once (one period passes); answers how many fired.
    int fireTimers();
    // Moves the clock forward, firing the one-shot timers that come due on the way, in order.
    void advance(std::chrono::steady_clock::duration by);
    // The intervals of the live one-shot timers, in the order they were scheduled.
    std::vector<double> pendingTimers() const;

    FakeStatusButton* statusButton() { return statusItem ? statusItem->fakeButton() : nullptr; }
};

}  // namespace quovan::fake
