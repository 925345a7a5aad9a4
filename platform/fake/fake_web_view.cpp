// The recording web view.

#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/fake/fake_text.h"

namespace quovan::fake {

using namespace text;

// The bounds keep the frame's size and drop its position: a frame of {10, 20, 800, 600} gives
// bounds of {0, 0, 800, 600}, because a view's own rectangle starts at its top-left corner.
FakeWebView::FakeWebView(FakePlatform& platform, Rect frame, WebViewConfiguration configuration)
    : configuration(std::move(configuration)),
      platform_(platform),
      bounds_{0, 0, frame.width, frame.height} {}

FakeWebView::~FakeWebView() {
    // The platform may by now point at another view, so the pointer is cleared only if it is still
    // this one.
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
    // Questions are recorded as well, with a leading "? " and the answer given, which sets them
    // apart from calls that change something.
    platform_.recorder.add("? web.bounds -> " + describe(bounds_));
    return bounds_;
}

void FakeWebView::addSubview(Overlay& view, Rect frame, Autoresizing autoresizing) {
    // The address is kept and setBounds uses it later, so the overlay must stay alive for as long
    // as this view can be resized.
    overlay = &view;
    overlayResizing_ = autoresizing;
    platform_.recorder.add("web.addSubview(strips, " + describe(frame) +
                           ", mask=" + std::to_string(autoresizing.bits()) + ")");
    // The frame comes first, so that the overlay already has its size when it hears that it was
    // attached.
    view.setFrame(frame);
    view.didMoveToSuperview(true, window);
}

void FakeWebView::loadRequest(const UrlRequest& request) {
    platform_.recorder.add("web.loadRequest(" + quote(request.url) +
                           ", cache=" + std::to_string(static_cast<int>(request.cachePolicy)) +
                           ", timeout=" + number(request.timeoutSeconds) + ")");
    // Each load carries the current process number: one made after terminateWebProcess has a
    // higher number than one made before it.
    loads.push_back(Load{request.url, process});
}

// Tests give their actions a FakeActionRequest, whose label shows which request was loaded.
void FakeWebView::loadActionRequest(const NavigationAction& action) {
    // The cast gives null both for an action without a request and for a request of another kind;
    // either is recorded as "no request".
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
    // The completion is not called here but waits in the queue until completeNext. A script
    // without one is recorded and never queued.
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

void FakeWebView::setZoomLevel(double level) {
    zoomLevel = level;
    platform_.recorder.add("web.setZoomLevel(" + number(level) + ")");
}

void FakeWebView::setSpellCheckingLanguages(const std::vector<std::string>& dictionaries) {
    spellingLanguages = dictionaries;
    platform_.recorder.add("web.setSpellCheckingLanguages(" + list(dictionaries) + ")");
}

void FakeWebView::terminateWebProcess() {
    platform_.recorder.add("web.terminateWebProcess()");
    // Only the number moves on; completions already in the queue stay there.
    ++process;
}

bool FakeWebView::resumeAuthentication() {
    platform_.recorder.add("web.resumeAuthentication()");
    // The list is emptied before the loop, so that a challenge answered with wait joins a fresh
    // list and is not asked about twice in one pass. With two waiting, the second answered with
    // wait, resumed grows by two and only the second remains.
    const auto waiting = std::exchange(waitingAuthentication, {});
    for (const auto& challenge : waiting) {
        if (uiDelegate == nullptr) break;
        resumed.push_back(uiDelegate->decideAuthentication(challenge));
        if (resumed.back().action == AuthenticationAction::wait) {
            waitingAuthentication.push_back(challenge);
        }
    }
    // Tells whether anything was waiting at the start, not whether it was settled: still true if
    // every answer was wait again.
    return !waiting.empty();
}

void FakeWebView::setBounds(Rect bounds) {
    // Nothing is recorded for the new bounds themselves.
    bounds_ = bounds;
    // Width and height sizable: the overlay keeps covering the view.
    if (overlay != nullptr && overlayResizing_.has(AutoresizingFlag::widthSizable) &&
        overlayResizing_.has(AutoresizingFlag::heightSizable))
        overlay->setFrame(bounds);
}

bool FakeWebView::completeNext(std::optional<std::string> result) {
    if (pending.empty()) return false;
    // The oldest entry is moved out and removed before its completion runs, because the completion
    // may evaluate another script and so change the queue.
    Evaluation next = std::move(pending.front());
    pending.pop_front();
    next.done(std::move(result));
    return true;
}

}  // namespace quovan::fake
