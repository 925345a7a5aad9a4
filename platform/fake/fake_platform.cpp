#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <cstdio>

namespace quovan::fake {

namespace {

std::string number(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

std::string flag(bool b) {
    return b ? "true" : "false";
}

std::string optionalText(const std::optional<std::string>& text) {
    return text ? quote(*text) : "none";
}

}  // namespace

std::string describe(Rect r) {
    return "{" + number(r.x) + ", " + number(r.y) + ", " + number(r.width) + ", " +
           number(r.height) + "}";
}

std::string quote(const std::string& text) {
    return "\"" + text + "\"";
}

std::vector<std::string> Recorder::commands() const {
    std::vector<std::string> out;
    for (const auto& c : calls) {
        if (c.rfind("? ", 0) != 0) out.push_back(c);
    }
    return out;
}

std::vector<std::string> Recorder::startingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls) {
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
}

// Web view

FakeWebView::FakeWebView(FakePlatform& platform, Rect frame, WebViewConfiguration configuration)
    : configuration(std::move(configuration)),
      platform_(platform),
      bounds_{0, 0, frame.width, frame.height} {}

FakeWebView::~FakeWebView() {
    if (platform_.web == this) platform_.web = nullptr;
}

void FakeWebView::setCustomUserAgent(const std::string& agent) {
    userAgent = agent;
    platform_.recorder.add("web.setCustomUserAgent(" + quote(agent) + ")");
}

void FakeWebView::setNavigationDelegate(NavigationDelegate* delegate) {
    navigationDelegate = delegate;
    platform_.recorder.add(std::string("web.setNavigationDelegate(") + (delegate ? "app" : "none") +
                           ")");
}

void FakeWebView::setUIDelegate(UIDelegate* delegate) {
    uiDelegate = delegate;
    platform_.recorder.add(std::string("web.setUIDelegate(") + (delegate ? "app" : "none") + ")");
}

void FakeWebView::setAllowsBackForwardNavigationGestures(bool allow) {
    platform_.recorder.add("web.setAllowsBackForwardNavigationGestures(" + flag(allow) + ")");
}

Rect FakeWebView::bounds() const {
    platform_.recorder.add("? web.bounds -> " + describe(bounds_));
    return bounds_;
}

void FakeWebView::addSubview(Overlay& view, Rect frame, unsigned autoresizingMask) {
    overlay = &view;
    overlayMask_ = autoresizingMask;
    platform_.recorder.add("web.addSubview(strips, " + describe(frame) +
                           ", mask=" + std::to_string(autoresizingMask) + ")");
    view.setFrame(frame);
    view.didMoveToSuperview(true, window);
}

void FakeWebView::loadRequest(const UrlRequest& request) {
    platform_.recorder.add("web.loadRequest(" + quote(request.url) +
                           ", cache=" + std::to_string(request.cachePolicy) +
                           ", timeout=" + number(request.timeoutSeconds) + ")");
    loads.push_back(Load{request.url, process});
}

// Tests give their actions a FakeActionRequest, whose label shows which request was loaded.
void FakeWebView::loadActionRequest(const NavigationAction& action) {
    const auto* request = dynamic_cast<const FakeActionRequest*>(action.request.get());
    platform_.recorder.add("web.loadActionRequest(" + quote(action.url.value_or("")) + ", " +
                           (request ? request->label : std::string("no request")) + ")");
}

void FakeWebView::reload() {
    platform_.recorder.add("web.reload()");
    loads.push_back(Load{"reload", process});
}

bool FakeWebView::canGoBack() const {
    platform_.recorder.add("? web.canGoBack -> " + flag(backHistory));
    return backHistory;
}

void FakeWebView::goBack() {
    platform_.recorder.add("web.goBack()");
}

void FakeWebView::evaluateJavaScript(const std::string& script,
                                     std::function<void(std::optional<std::string>)> done) {
    platform_.recorder.add("web.evaluateJavaScript(" + quote(script) +
                           (done ? ", completion)" : ", no completion)"));
    if (done) pending.push_back(Evaluation{script, std::move(done)});
}

void FakeWebView::showPageNotice(const PageNotice& shown) {
    notice = shown;
    platform_.recorder.add("web.showPageNotice(" + quote(shown.title) + ", " +
                           quote(shown.message) + ", " + quote(shown.buttonTitle) + ", next=" +
                           (shown.nextTryInSeconds ? number(*shown.nextTryInSeconds) : "none") +
                           ", trying=" + flag(shown.trying) + ")");
}

void FakeWebView::hidePageNotice() {
    notice.reset();
    platform_.recorder.add("web.hidePageNotice()");
}

void FakeWebView::terminateWebProcess() {
    platform_.recorder.add("web.terminateWebProcess()");
    ++process;
}

void FakeWebView::setBounds(Rect bounds) {
    bounds_ = bounds;
    // Width and height sizable: the overlay keeps covering the view.
    if (overlay != nullptr && (overlayMask_ & 18) == 18) overlay->setFrame(bounds);
}

bool FakeWebView::completeNext(std::optional<std::string> result) {
    if (pending.empty()) return false;
    Evaluation next = std::move(pending.front());
    pending.pop_front();
    next.done(std::move(result));
    return true;
}

// Window

FakeWindow::FakeWindow(FakePlatform& platform, Rect content, unsigned style)
    : contentRect(content),
      styleMask(style),
      currentFrame(content),
      onScreen(platform.windowScreen),
      platform_(platform) {}

FakeWindow::~FakeWindow() {
    if (platform_.window == this) platform_.window = nullptr;
    if (platform_.web != nullptr && platform_.web->window == this) platform_.web->window = nullptr;
}

void FakeWindow::setTitle(const std::string& text) {
    title = text;
    platform_.recorder.add("window.setTitle(" + quote(text) + ")");
}

void FakeWindow::setTitlebarAppearsTransparent(bool transparent) {
    platform_.recorder.add("window.setTitlebarAppearsTransparent(" + flag(transparent) + ")");
}

void FakeWindow::setContentView(WebView& view) {
    platform_.recorder.add("window.setContentView(web)");
    // The content view fills the window's content area.
    if (auto* fake = dynamic_cast<FakeWebView*>(&view)) {
        fake->window = this;
        fake->setBounds(Rect{0, 0, currentFrame.width, currentFrame.height});
    }
}

void FakeWindow::setReleasedWhenClosed(bool released) {
    platform_.recorder.add("window.setReleasedWhenClosed(" + flag(released) + ")");
}

void FakeWindow::center() {
    platform_.recorder.add("window.center()");
    const std::optional<Screen> s = onScreen ? onScreen : platform_.main;
    if (!s) return;
    const Rect v = s->visibleFrame;
    currentFrame.x = v.x + (v.width - currentFrame.width) / 2;
    currentFrame.y = v.y + (v.height - currentFrame.height) / 2;
}

void FakeWindow::setFrameAutosaveName(const std::string& name) {
    platform_.recorder.add("window.setFrameAutosaveName(" + quote(name) + ")");
    auto saved = platform_.savedFrames.find(name);
    if (saved != platform_.savedFrames.end()) currentFrame = saved->second;
}

void FakeWindow::setCollectionBehavior(unsigned behavior) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", behavior);
    platform_.recorder.add(std::string("window.setCollectionBehavior(") + hex + ")");
}

void FakeWindow::addTitlebarAccessory(TitlebarAccessory&) {
    platform_.recorder.add("window.addTitlebarAccessory(accessory)");
}

void FakeWindow::makeKeyAndOrderFront() {
    visible = true;
    key = true;
    miniaturized = false;
    platform_.recorder.add("window.makeKeyAndOrderFront()");
}

void FakeWindow::orderOut() {
    visible = false;
    key = false;
    platform_.recorder.add("window.orderOut()");
}

bool FakeWindow::isVisible() const {
    platform_.recorder.add("? window.isVisible -> " + flag(visible));
    return visible;
}

bool FakeWindow::isKeyWindow() const {
    platform_.recorder.add("? window.isKeyWindow -> " + flag(key));
    return key;
}

Rect FakeWindow::frame() const {
    platform_.recorder.add("? window.frame -> " + describe(currentFrame));
    return currentFrame;
}

void FakeWindow::setFrame(Rect frame, bool display, bool animate) {
    currentFrame = frame;
    platform_.recorder.add("window.setFrame(" + describe(frame) + ", display=" + flag(display) +
                           ", animate=" + flag(animate) + ")");
}

void FakeWindow::setLevel(WindowLevel value) {
    level = value;
    platform_.recorder.add("window.setLevel(" + std::to_string(static_cast<int>(value)) + ")");
}

std::optional<Screen> FakeWindow::screen() const {
    platform_.recorder.add("? window.screen -> " +
                           (onScreen ? describe(onScreen->visibleFrame) : std::string("none")));
    return onScreen;
}

void FakeWindow::performWindowDrag(const PressEvent& event) {
    platform_.recorder.add("window.performWindowDrag(clicks=" + std::to_string(event.clickCount) +
                           ")");
}

void FakeWindow::performZoom() {
    platform_.recorder.add("window.performZoom()");
}

void FakeWindow::performMiniaturize() {
    visible = false;
    key = false;
    miniaturized = true;
    platform_.recorder.add("window.performMiniaturize()");
}

bool FakeWindow::respondsToZoomFill() const {
    platform_.recorder.add("? window.respondsToZoomFill -> " + flag(zoomFill));
    return zoomFill;
}

void FakeWindow::performZoomFill() {
    platform_.recorder.add("window.performZoomFill()");
}

void FakeWindow::beginOpenPanel(const OpenPanelOptions& options,
                                std::function<void(int, std::vector<std::string>)> done) {
    platform_.recorder.add(
        "window.beginOpenPanel(multiple=" + flag(options.allowsMultipleSelection) +
        ", directories=" + flag(options.canChooseDirectories) + ")");
    openPanels.push_back(OpenPanel{options, std::move(done)});
}

void FakeWindow::beginAlert(const AlertSpec& alert, std::function<void(int)> done) {
    std::string buttons;
    for (const auto& b : alert.buttons) buttons += (buttons.empty() ? "" : ", ") + quote(b);
    platform_.recorder.add("window.beginAlert(" + quote(alert.messageText) + ", [" + buttons +
                           "])");
    alerts.push_back(Alert{alert, std::move(done)});
}

// Buttons and title bar

FakeButton::FakeButton(FakePlatform& platform, std::string title, std::function<void()> action)
    : platform_(platform), title_(std::move(title)), action_(std::move(action)) {}

FakeButton::~FakeButton() {
    if (platform_.button == this) platform_.button = nullptr;
}

void FakeButton::setTitle(const std::string& title) {
    title_ = title;
    platform_.recorder.add("button.setTitle(" + quote(title) + ")");
}

std::string FakeButton::title() const {
    return title_;
}

void FakeButton::setBezelStyle(int style) {
    platform_.recorder.add("button.setBezelStyle(" + std::to_string(style) + ")");
}

void FakeButton::setToolTip(const std::string& text) {
    toolTip = text;
    platform_.recorder.add("button.setToolTip(" + quote(text) + ")");
}

void FakeButton::setFrame(Rect frame) {
    platform_.recorder.add("button.setFrame(" + describe(frame) + ")");
}

void FakeButton::click() const {
    if (action_) action_();
}

FakeTitlebarAccessory::FakeTitlebarAccessory(FakePlatform& platform, Rect viewFrame)
    : platform_(platform) {
    platform_.recorder.add("makeTitlebarAccessory(" + describe(viewFrame) + ")");
}

void FakeTitlebarAccessory::addSubview(Button&) {
    platform_.recorder.add("accessory.addSubview(button)");
}

void FakeTitlebarAccessory::setLayoutAttribute(int attribute) {
    platform_.recorder.add("accessory.setLayoutAttribute(" + std::to_string(attribute) + ")");
}

// Status item

FakeStatusButton::FakeStatusButton(FakePlatform& platform) : platform_(platform) {}

bool FakeStatusButton::setImage(const std::string& symbolName,
                                const std::string& accessibilityDescription) {
    platform_.recorder.add("status.setImage(" + quote(symbolName) + ", " +
                           quote(accessibilityDescription) + ")");
    return platform_.hasSymbolImages;
}

void FakeStatusButton::setImagePosition(int position) {
    platform_.recorder.add("status.setImagePosition(" + std::to_string(position) + ")");
}

void FakeStatusButton::setAction(std::function<void()> action) {
    action_ = std::move(action);
    platform_.recorder.add("status.setAction(" + std::string(action_ ? "set" : "none") + ")");
}

void FakeStatusButton::setTitle(const std::string& text) {
    title = text;
    platform_.recorder.add("status.setTitle(" + quote(text) + ")");
}

void FakeStatusButton::setAvailability(bool isAvailable, const std::string& text) {
    available = isAvailable;
    note = text;
    platform_.recorder.add("status.setAvailability(" + flag(isAvailable) + ", " + quote(text) +
                           ")");
}

void FakeStatusButton::click() const {
    if (action_) action_();
}

FakeStatusItem::FakeStatusItem(FakePlatform& platform, bool withButton) : platform_(platform) {
    if (withButton) button_ = std::make_unique<FakeStatusButton>(platform);
}

FakeStatusItem::~FakeStatusItem() {
    if (platform_.statusItem == this) platform_.statusItem = nullptr;
}

StatusButton* FakeStatusItem::button() {
    return button_.get();
}

void FakeStatusItem::observeHosts(std::function<void(bool)> changed) {
    hostsChanged_ = std::move(changed);
    platform_.recorder.add("statusItem.observeHosts()");
}

void FakeStatusItem::reportHosts(bool shown) const {
    if (hostsChanged_) hostsChanged_(shown);
}

// Application

void FakeApplication::setDelegate(ApplicationDelegate* d) {
    delegate = d;
    recorder_.add("app.setDelegate()");
}

void FakeApplication::setActivationPolicyRegular() {
    recorder_.add("app.setActivationPolicyRegular()");
}

int FakeApplication::run() {
    recorder_.add("app.run()");
    if (delegate != nullptr) delegate->applicationDidFinishLaunching();
    return 0;
}

void FakeApplication::activateIgnoringOtherApps(bool ignore) {
    active = true;
    recorder_.add("app.activateIgnoringOtherApps(" + flag(ignore) + ")");
}

bool FakeApplication::isActive() const {
    recorder_.add("? app.isActive -> " + flag(active));
    return active;
}

void FakeApplication::setMainMenu(const Menu& menu) {
    mainMenu = menu;
    recorder_.add("app.setMainMenu(" + std::to_string(menu.items.size()) + " items)");
}

void FakeApplication::setMenuItemState(const std::string& action, bool on) {
    menuItemStates[action] = on;
    recorder_.add("app.setMenuItemState(" + action + ", " + flag(on) + ")");
}

void FakeApplication::setDockBadgeLabel(const std::optional<std::string>& label) {
    dockBadge = label;
    recorder_.add("app.setDockBadgeLabel(" + optionalText(label) + ")");
}

void FakeApplication::setPrefersDarkStyle(std::optional<bool> dark) {
    prefersDark = dark;
    recorder_.add(std::string("app.setPrefersDarkStyle(") +
                  (dark ? (*dark ? "dark" : "light") : "none") + ")");
}

// Platform

namespace {

class FakeTimer : public Timer {
  public:
    explicit FakeTimer(std::shared_ptr<FakePlatform::ScheduledTimer> timer)
        : timer_(std::move(timer)) {}
    ~FakeTimer() override { timer_->alive = false; }

  private:
    std::shared_ptr<FakePlatform::ScheduledTimer> timer_;
};

}  // namespace

FakePlatform::FakePlatform() = default;
FakePlatform::~FakePlatform() = default;

Application& FakePlatform::application() {
    return app;
}

std::unique_ptr<WebView> FakePlatform::makeWebView(Rect frame,
                                                   const WebViewConfiguration& configuration) {
    std::string names;
    for (const auto& n : configuration.scriptMessageHandlerNames)
        names += (names.empty() ? "" : ", ") + quote(n);
    recorder.add("makeWebView(" + describe(frame) +
                 ", persistent=" + flag(configuration.persistentDataStore) + ", fullscreen=" +
                 flag(configuration.elementFullscreenEnabled) + ", handlers=[" + names +
                 "], handler=" + (configuration.scriptMessageHandler ? "app" : "none") + ")");
    auto made = std::make_unique<FakeWebView>(*this, frame, configuration);
    web = made.get();
    return made;
}

std::unique_ptr<Window> FakePlatform::makeWindow(Rect contentRect, unsigned styleMask) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", styleMask);
    recorder.add("makeWindow(" + describe(contentRect) + ", style=" + hex + ")");
    auto made = std::make_unique<FakeWindow>(*this, contentRect, styleMask);
    window = made.get();
    return made;
}

std::unique_ptr<Button> FakePlatform::makeButton(const std::string& title,
                                                 std::function<void()> action) {
    recorder.add("makeButton(" + quote(title) + ")");
    auto made = std::make_unique<FakeButton>(*this, title, std::move(action));
    button = made.get();
    return made;
}

std::unique_ptr<TitlebarAccessory> FakePlatform::makeTitlebarAccessory(Rect viewFrame) {
    return std::make_unique<FakeTitlebarAccessory>(*this, viewFrame);
}

std::unique_ptr<StatusItem> FakePlatform::makeStatusItem(double length) {
    recorder.add("makeStatusItem(" + number(length) + ")");
    auto made = std::make_unique<FakeStatusItem>(*this, statusItemsHaveButtons);
    statusItem = made.get();
    return made;
}

std::optional<Screen> FakePlatform::mainScreen() const {
    recorder.add("? mainScreen -> " + (main ? describe(main->visibleFrame) : std::string("none")));
    return main;
}

std::unique_ptr<Timer> FakePlatform::scheduleRepeatingTimer(double seconds,
                                                            std::function<void()> fire) {
    recorder.add("scheduleRepeatingTimer(" + number(seconds) + ")");
    auto timer = std::make_shared<ScheduledTimer>(ScheduledTimer{seconds, std::move(fire), true});
    timers.push_back(timer);
    return std::make_unique<FakeTimer>(timer);
}

std::unique_ptr<Timer> FakePlatform::scheduleTimer(double seconds, std::function<void()> fire) {
    recorder.add("scheduleTimer(" + number(seconds) + ")");
    auto timer = std::make_shared<ScheduledTimer>(
        ScheduledTimer{seconds, std::move(fire), true, false,
                       clock + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(seconds))});
    timers.push_back(timer);
    return std::make_unique<FakeTimer>(timer);
}

void FakePlatform::observeSystem(SystemObserver* observer) {
    systemObserver = observer;
    recorder.add(std::string("observeSystem(") + (observer ? "set" : "none") + ")");
}

void FakePlatform::observeAppearance(AppearanceObserver* observer) {
    appearanceObserver = observer;
    recorder.add(std::string("observeAppearance(") + (observer ? "set" : "none") + ")");
}

std::optional<std::string> FakePlatform::userDefaultString(const std::string& key) const {
    auto found = userDefaults.find(key);
    std::optional<std::string> value;
    if (found != userDefaults.end()) value = found->second;
    recorder.add("? userDefaultString(" + quote(key) + ") -> " + optionalText(value));
    return value;
}

void FakePlatform::openUrl(const std::string& url) {
    openedUrls.push_back(url);
    recorder.add("openUrl(" + quote(url) + ")");
}

std::optional<std::string> FakePlatform::configDirectory() const {
    recorder.add("? configDirectory -> " + optionalText(config));
    return config;
}

std::optional<std::string> FakePlatform::executablePath() const {
    recorder.add("? executablePath -> " + optionalText(executable));
    return executable;
}

std::optional<std::string> FakePlatform::downloadsDirectory() const {
    recorder.add("? downloadsDirectory -> " + optionalText(downloads));
    return downloads;
}

void FakePlatform::showNotice(const DesktopNotice& notice,
                              std::function<void(const std::string& action)> activated) {
    std::string actions;
    for (const auto& action : notice.actions) {
        actions += (actions.empty() ? "" : ", ") + quote(action.id) + "=" + quote(action.label);
    }
    recorder.add("showNotice(" + quote(notice.title) + ", " + quote(notice.body) + ", [" + actions +
                 "])");
    notices.push_back({notice, std::move(activated)});
}

void FakePlatform::openFile(const std::string& path) {
    recorder.add("openFile(" + quote(path) + ")");
}

void FakePlatform::showInFolder(const std::string& path) {
    recorder.add("showInFolder(" + quote(path) + ")");
}

std::chrono::steady_clock::time_point FakePlatform::now() const {
    recorder.add("? now -> " +
                 std::to_string(
                     std::chrono::duration_cast<std::chrono::milliseconds>(clock.time_since_epoch())
                         .count()) +
                 "ms");
    return clock;
}

int FakePlatform::fireTimers() {
    int fired = 0;
    // A block may schedule another timer: iterate over a snapshot.
    const auto snapshot = timers;
    for (const auto& t : snapshot) {
        if (!t->alive || !t->repeats) continue;
        t->fire();
        ++fired;
    }
    return fired;
}

void FakePlatform::advance(std::chrono::steady_clock::duration by) {
    const auto end = clock + by;
    while (true) {
        // The earliest one-shot due by the end; a block may schedule or cancel others.
        std::shared_ptr<ScheduledTimer> next;
        for (const auto& t : timers) {
            if (t->alive && !t->repeats && t->due <= end && (!next || t->due < next->due)) next = t;
        }
        if (!next) break;
        clock = std::max(clock, next->due);
        next->alive = false;
        next->fire();
    }
    clock = end;
}

std::vector<double> FakePlatform::pendingTimers() const {
    std::vector<double> out;
    for (const auto& t : timers) {
        if (t->alive && !t->repeats) out.push_back(t->seconds);
    }
    return out;
}

}  // namespace quovan::fake
