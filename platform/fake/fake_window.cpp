// The recording window.

#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <cstdio>

#include "platform/fake/fake_text.h"

namespace quovan::fake {

using namespace text;

// The current frame starts as the content rectangle and then changes on its own, while contentRect
// keeps what was asked for. The screen is taken from the platform's setting at construction.
FakeWindow::FakeWindow(FakePlatform& platform, Rect content, WindowStyleMask style)
    : contentRect(content),
      styleMask(style),
      currentFrame(content),
      onScreen(platform.windowScreen),
      platform_(platform) {}

FakeWindow::~FakeWindow() {
    if (platform_.window == this) platform_.window = nullptr;
    // The web view holds a plain pointer back to its window; left in place, a later addSubview
    // would hand the overlay a window that is gone.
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
        // The pointer must be set for addSubview, which passes it on to the overlay. A view of
        // another class is only recorded.
        fake->window = this;
        // Only the size is passed on: a frame of {100, 50, 800, 600} gives the view {0, 0, 800,
        // 600}.
        fake->setBounds(Rect{0, 0, currentFrame.width, currentFrame.height});
    }
}

void FakeWindow::setReleasedWhenClosed(bool released) {
    platform_.recorder.add("window.setReleasedWhenClosed(" + flag(released) + ")");
}

void FakeWindow::center() {
    platform_.recorder.add("window.center()");
    // A window that is on no screen is centred on the main one; with neither, the frame stays as
    // it was.
    const std::optional<Screen> s = onScreen ? onScreen : platform_.main;
    if (!s) return;
    const Rect v = s->visibleFrame;
    // The visible frame's own origin counts too: 800 by 600 in {0, 30, 1920, 1050} lands at x =
    // 560 and y = 30 + 225 = 255. The size is untouched.
    currentFrame.x = v.x + (v.width - currentFrame.width) / 2;
    currentFrame.y = v.y + (v.height - currentFrame.height) / 2;
}

void FakeWindow::setFrameAutosaveName(const std::string& name) {
    platform_.recorder.add("window.setFrameAutosaveName(" + quote(name) + ")");
    // A saved frame replaces position and size at once, so it wins over an earlier center(), while
    // a center() after it moves the window again. An unknown name changes nothing.
    auto saved = platform_.savedFrames.find(name);
    if (saved != platform_.savedFrames.end()) currentFrame = saved->second;
}

void FakeWindow::setCollectionBehavior(CollectionBehaviors behavior) {
    char hex[16];
    // The set is written as its combined bits in hexadecimal: bits of 1 and 128 together give
    // "0x81".
    std::snprintf(hex, sizeof hex, "0x%X", behavior.bits());
    platform_.recorder.add(std::string("window.setCollectionBehavior(") + hex + ")");
}

void FakeWindow::addTitlebarAccessory(TitlebarAccessory&) {
    platform_.recorder.add("window.addTitlebarAccessory(accessory)");
}

void FakeWindow::makeKeyAndOrderFront(const Activation& activation) {
    visible = true;
    key = true;
    miniaturized = false;
    // Without a token the parentheses stay empty, so the recorded line shows whether one was
    // passed on.
    platform_.recorder.add("window.makeKeyAndOrderFront(" +
                           (activation.token ? "token " + quote(*activation.token) : "") + ")");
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
    // The frame takes effect at once even when animate is true; both switches are only recorded.
    currentFrame = frame;
    platform_.recorder.add("window.setFrame(" + describe(frame) + ", display=" + flag(display) +
                           ", animate=" + flag(animate) + ")");
}

void FakeWindow::setLevel(WindowLevel value) {
    level = value;
    platform_.recorder.add("window.setLevel(" + std::to_string(static_cast<int>(value)) + ")");
}

void FakeWindow::setRole(WindowRole value) {
    // Unlike the other setters here, this one adds no line to the recorder; the value shows only
    // in the field.
    role = value;
}

std::optional<Screen> FakeWindow::screen() const {
    // The line shows just the visible frame, while the caller gets the whole screen. There is no
    // fallback to the main screen here, as there is in center().
    platform_.recorder.add("? window.screen -> " +
                           (onScreen ? describe(onScreen->visibleFrame) : std::string("none")));
    return onScreen;
}

void FakeWindow::performWindowDrag(const PressEvent& event) {
    // Only the click count is recorded; the frame does not move.
    platform_.recorder.add("window.performWindowDrag(clicks=" + std::to_string(event.clickCount) +
                           ")");
}

void FakeWindow::performZoom() {
    platform_.recorder.add("window.performZoom()");
}

void FakeWindow::performMiniaturize() {
    visible = false;
    key = false;
    // After orderOut the window is neither visible nor key either; this field is what marks the
    // window as miniaturized.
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
    // The panel does not answer by itself: options and completion are stored, and the caller hears
    // nothing until someone calls the stored completion with a result and paths.
    openPanels.push_back(OpenPanel{options, std::move(done)});
}

void FakeWindow::beginAlert(const AlertSpec& alert, std::function<void(int)> done) {
    platform_.recorder.add("window.beginAlert(" + quote(alert.messageText) + ", " +
                           list(alert.buttons) + ")");
    // Kept in the same way as an open panel, so several alerts can wait at once, in the order they
    // were begun.
    alerts.push_back(Alert{alert, std::move(done)});
}

}  // namespace quovan::fake
