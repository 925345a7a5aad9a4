#include "shell/app.h"

#include "shell/contract.h"
#include "shell/launcher_id.h"
#include "web/policy.h"

namespace quovan {

namespace {

// Window style: titled, closable, miniaturizable, resizable, content under the title bar.
constexpr unsigned kWindowStyle = platform::kWindowTitled | platform::kWindowClosable |
                                  platform::kWindowMiniaturizable | platform::kWindowResizable |
                                  platform::kWindowFullSizeContentView;
// Moves to the active workspace when activated (0x2); may become a full-screen window (0x80).
constexpr unsigned kCollectionBehavior = 0x82;
constexpr unsigned kResizeWithSuperview = 18;  // width sizable (2) + height sizable (16)
constexpr int kRecessedBezel = 13;
constexpr int kTrailingEnd = 6;
constexpr int kImageLeading = 7;
constexpr double kVariableLength = -1;
constexpr double kUnreadInterval = 5;

}  // namespace

App::App(const Settings& settings, platform::Platform& platform, LaunchOptions options)
    : strips(platform),
      settings_(settings),
      platform_(platform),
      options_(options),
      appearance_(platform.application()),
      pageState_(settings, platform),
      self_(std::make_shared<App*>(this)) {}

App::~App() {
    if (followsAppearance_) platform_.observeAppearance(nullptr);
}

std::function<void()> App::weakAction(void (App::*action)()) const {
    return [self = std::weak_ptr<App*>(self_), action] {
        if (auto app = self.lock()) ((*app)->*action)();
    };
}

void App::applicationDidFinishLaunching() {
    // First, so that the window and the page are drawn in the desktop's style from the start.
    followsAppearance_ = true;
    platform_.observeAppearance(&appearance_);

    // Web view
    platform::WebViewConfiguration configuration;
    configuration.persistentDataStore = true;
    configuration.elementFullscreenEnabled = true;
    configuration.scriptMessageHandlerNames.emplace_back(contract::kTitlebarMessage);
    configuration.scriptMessageHandler = this;
    configuration.notificationOrigins = web::notificationOrigins(settings_);
    configuration.checksSpelling = true;  // as text fields do in the platform's own browser
    // The hub counts its unread messages on timers of its own, and the app lives out of sight.
    configuration.timersRunOutOfSight = true;
    web = platform_.makeWebView(platform::Rect{}, configuration);
    web->setCustomUserAgent(settings_.USER_AGENT);
    web->setNavigationDelegate(this);
    web->setUIDelegate(this);
    web->setAllowsBackForwardNavigationGestures(true);
    // The hub loads first: the engine starts the page's processes at the first load, and they
    // take longer to start than everything below takes to make, which runs meanwhile. The page's
    // answers come through the run loop, after launch.
    web->loadRequest(platform::UrlRequest{settings_.HUB.text, 0, 60});

    // Window
    window = platform_.makeWindow(platform::Rect{0, 0, 1280, 820}, kWindowStyle);
    window->setTitle(std::string(contract::kWindowTitle));
    window->setTitlebarAppearsTransparent(false);
    window->setContentView(*web);
    const platform::Rect bounds = web->bounds();
    strips.setFrame(bounds);
    web->addSubview(strips, bounds, kResizeWithSuperview);
    window->setReleasedWhenClosed(false);
    window->center();
    window->setFrameAutosaveName(std::string(contract::kFrameAutosaveName));
    window->setCollectionBehavior(kCollectionBehavior);

    // Collapse button at the trailing end of the title bar
    collapseButton = platform_.makeButton(kCollapseTitle, weakAction(&App::toggleCollapse));
    collapseButton->setBezelStyle(kRecessedBezel);
    collapseButton->setToolTip(kCollapseToolTip);
    accessory_ = platform_.makeTitlebarAccessory(platform::Rect{0, 0, 96, 28});
    collapseButton->setFrame(platform::Rect{4, 2, 88, 24});
    accessory_->addSubview(*collapseButton);
    accessory_->setLayoutAttribute(kTrailingEnd);
    window->addTitlebarAccessory(*accessory_);

    // Status button; the platform may give an item without one
    status = platform_.makeStatusItem(kVariableLength);
    if (auto* button = status->button()) {
        button->setImage("bubble.left.and.bubble.right", std::string(contract::kWindowTitle));
        button->setImagePosition(kImageLeading);
        button->setAction(weakAction(&App::statusClicked));
    }

    pageState_.attach(*web, status->button());

    mendLoginEntry();
    carryPinnedLauncher();
    buildMenu();
    // Whether the status area shows the item decides how the window goes out of sight; a start
    // at login waits for it (briefly: the platform tells at once where it can).
    status->observeHosts([self = std::weak_ptr<App*>(self_)](bool shown) {
        if (auto app = self.lock()) (*app)->statusHostsChanged(shown);
    });
    const StartShow start = startShowFor(options_.atLogin, itemShown_);
    if (start == StartShow::front) {
        window->makeKeyAndOrderFront();
        platform_.application().activateIgnoringOtherApps(true);
    } else {
        startOutOfSight(start);
    }

    // The timer must not keep the App alive: its block holds the App weakly.
    unreadTimer = platform_.scheduleRepeatingTimer(kUnreadInterval, weakAction(&App::readUnread));
}

void App::carryPinnedLauncher() {
    const auto pins = platform_.pinnedLaunchers();
    if (!pins) return;
    if (const auto renamed = renamedPins(*pins)) platform_.setPinnedLaunchers(*renamed);
}

bool App::applicationShouldHandleReopen(bool) {
    window->makeKeyAndOrderFront();
    return true;
}

void App::reloadPage() {
    // Also where the hub is away: the notice's try (or a page that hangs, whose process goes
    // first).
    pageState_.reload();
}

void App::goBack() {
    if (web->canGoBack()) web->goBack();
}

void App::statusClicked() {
    // Already in front: the click switches between window and panel. Otherwise it only brings
    // the app forward.
    if (window->isVisible() && platform_.application().isActive() && window->isKeyWindow()) {
        toggleCollapse();
        return;
    }
    bringForward();
}

void App::bringForward() {
    window->makeKeyAndOrderFront();
    platform_.application().activateIgnoringOtherApps(true);
}

}  // namespace quovan
