#include "shell/app.h"

#include <cstdio>

#include "base/contract.h"
#include "shell/launcher_id.h"
#include "web/policy.h"
#include "web/web_data.h"

namespace quovan {

namespace {

using platform::WindowStyle;
constexpr platform::WindowStyleMask kWindowStyle =
    WindowStyle::titled | WindowStyle::closable | WindowStyle::miniaturizable |
    WindowStyle::resizable | WindowStyle::fullSizeContentView;
constexpr platform::CollectionBehaviors kCollectionBehavior =
    platform::CollectionBehavior::moveToActiveSpace |
    platform::CollectionBehavior::fullScreenPrimary;
constexpr platform::Autoresizing kResizeWithSuperview =
    platform::AutoresizingFlag::widthSizable | platform::AutoresizingFlag::heightSizable;
constexpr double kUnreadInterval = 5;

}  // namespace

App::App(const Settings& settings, platform::Platform& platform, LaunchOptions options)
    : settings_(settings),
      platform_(platform),
      options_(options),
      strips_(platform),
      appearance_(platform.application()),
      pageState_(settings, platform),
      authentication_(settings),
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
    // What the user chose in an earlier run: the page's zoom from the start.
    if (options_.preferencesFile) preferences_ = loadPreferences(*options_.preferencesFile);

    // Web view
    platform::WebViewConfiguration configuration;
    configuration.persistentDataStore = true;
    // The web data lies apart from the hub's scripts; what earlier versions kept among them is
    // moved out first, before the engine opens anything.
    if (options_.webData) {
        web::WebDataPlace place = web::placeWebData(*options_.webData);
        for (const std::string& note : place.notes) std::fprintf(stderr, "%s\n", note.c_str());
        configuration.dataFolder = std::move(place.data);
        configuration.cacheFolder = std::move(place.cache);
    }
    configuration.elementFullscreenEnabled = true;
    configuration.scriptMessageHandlerNames.emplace_back(contract::kTitlebarMessage);
    configuration.scriptMessageHandler = this;
    configuration.notificationOrigins = web::notificationOrigins(settings_);
    configuration.checksSpelling = true;  // as text fields do in the platform's own browser
    // The hub counts its unread messages on timers of its own, and the app lives out of sight.
    configuration.timersRunOutOfSight = true;
    // Nothing to lose where the engine is built without it: the page finds RTCPeerConnection
    // absent, as in any browser without it.
    configuration.webRtcEnabled = true;
    web_ = platform_.makeWebView(platform::Rect{}, configuration);
    web_->setCustomUserAgent(settings_.USER_AGENT);
    web_->setNavigationDelegate(this);
    web_->setUIDelegate(this);
    web_->setAllowsBackForwardNavigationGestures(true);
    showZoom();
    // The hub loads first: the engine starts the page's processes at the first load, and they
    // take longer to start than everything below takes to make, which runs meanwhile. The page's
    // answers come through the run loop, after launch.
    web_->loadRequest(platform::UrlRequest{settings_.HUB.text});

    // Window
    window_ = platform_.makeWindow(platform::Rect{0, 0, 1280, 820}, kWindowStyle);
    window_->setTitle(std::string(contract::kWindowTitle));
    window_->setTitlebarAppearsTransparent(false);
    window_->setContentView(*web_);
    const platform::Rect bounds = web_->bounds();
    strips_.setFrame(bounds);
    web_->addSubview(strips_, bounds, kResizeWithSuperview);
    window_->setReleasedWhenClosed(false);
    window_->center();
    window_->setFrameAutosaveName(std::string(contract::kFrameAutosaveName));
    window_->setCollectionBehavior(kCollectionBehavior);

    // Collapse button at the trailing end of the title bar
    collapseButton_ = platform_.makeButton(kCollapseTitle, weakAction(&App::toggleCollapse));
    collapseButton_->setBezelStyle(platform::BezelStyle::recessed);
    collapseButton_->setToolTip(kCollapseToolTip);
    accessory_ = platform_.makeTitlebarAccessory(platform::Rect{0, 0, 96, 28});
    collapseButton_->setFrame(platform::Rect{4, 2, 88, 24});
    accessory_->addSubview(*collapseButton_);
    accessory_->setLayoutAttribute(platform::TitlebarEnd::trailing);
    window_->addTitlebarAccessory(*accessory_);

    // Status button; the platform may give an item without one
    status_ = platform_.makeStatusItem(platform::StatusItemLength::variable);
    if (auto* button = status_->button()) {
        button->setImage("bubble.left.and.bubble.right", std::string(contract::kWindowTitle));
        button->setImagePosition(platform::ImagePosition::leading);
        button->setAction([self = std::weak_ptr<App*>(self_)](const platform::Activation& a) {
            if (auto app = self.lock()) (*app)->statusClicked(a);
        });
    }

    pageState_.attach(*web_, status_->button());
    // A proxy or site given up on is asked again once the user asks for the page again; a
    // proxy's request that waits for it is asked about instead of loading the page anew.
    pageState_.observeUserReloads([this] {
        const bool waiting = authentication_.proxyWaiting().has_value();
        authentication_.startOver();
        return waiting && web_->resumeAuthentication();
    });

    mendLoginEntry();
    carryPinnedLauncher();
    chooseSpellingLanguages();
    buildMenu();
    // Whether the status area shows the item decides how the window goes out of sight; a start
    // at login waits for it (briefly: the platform tells at once where it can).
    status_->observeHosts([self = std::weak_ptr<App*>(self_)](bool shown) {
        if (auto app = self.lock()) (*app)->statusHostsChanged(shown);
    });
    const StartShow start = startShowFor(options_.atLogin, itemShown_);
    if (start == StartShow::front) {
        // A launcher's token of this start is the toolkit's own: it reads it as the process
        // starts and spends it on the first window it shows.
        bringForward({});
    } else {
        startOutOfSight(start);
    }

    // The timer must not keep the App alive: its block holds the App weakly.
    unreadTimer_ = platform_.scheduleRepeatingTimer(kUnreadInterval, weakAction(&App::readUnread));
}

void App::carryPinnedLauncher() {
    const auto pins = platform_.pinnedLaunchers();
    if (!pins) return;
    if (const auto renamed = renamedPins(*pins)) platform_.setPinnedLaunchers(*renamed);
}

bool App::applicationShouldHandleReopen(bool, const platform::Activation& activation) {
    // The launcher's token of the second start is for the window it brings back.
    window_->makeKeyAndOrderFront(activation);
    return true;
}

void App::reloadPage() {
    // Also where the hub is away: the notice's try (or a page that hangs, whose process goes
    // first).
    pageState_.reload();
}

void App::goBack() {
    if (web_->canGoBack()) web_->goBack();
}

void App::statusClicked(const platform::Activation& activation) {
    // Already in front: the click switches between window and panel, and its token goes to
    // whichever of them shows then. Otherwise it only brings the app forward.
    if (window_->isVisible() && platform_.application().isActive() && window_->isKeyWindow()) {
        toggleCollapse(activation);
        return;
    }
    bringForward(activation);
}

void App::bringForward(const platform::Activation& activation) {
    window_->makeKeyAndOrderFront(activation);
    platform_.application().activateIgnoringOtherApps(true);
}

}  // namespace quovan
