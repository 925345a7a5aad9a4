/*
 * Turns platform calls into lines of text and simulates time for the core's tests. The factory
 * methods hand ownership to the caller, while the platform keeps plain pointers to the newest web
 * view, window, button and status item so that a test can reach them. Queries answer from fields
 * the test sets and record that answer. Timers live in a shared list: fireTimers runs the
 * repeating ones without touching the clock, and advance runs the one-shot ones as it moves the
 * clock.
 */
#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <cstdio>

#include "platform/fake/fake_text.h"

namespace quovan::fake {

namespace text {

// %g keeps six significant digits and drops trailing zeros: 300.0 gives "300", 0.5 gives "0.5" and
// 1234567 gives "1.23457e+06". Expected lines in tests depend on this form.
std::string number(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

std::string flag(bool b) {
    return b ? "true" : "false";
}

// A missing value reads none without quotes, so it differs from the text "none", which is quoted.
std::string optionalText(const std::optional<std::string>& text) {
    return text ? quote(*text) : "none";
}

std::string list(const std::vector<std::string>& texts) {
    std::string out;
    // The separator depends on `out` being empty, which works for empty texts too because quote
    // adds two characters: an empty text followed by a gives ["", "a"].
    for (const auto& t : texts) out += (out.empty() ? "" : ", ") + quote(t);
    return "[" + out + "]";
}

}  // namespace text

using namespace text;

std::string describe(Rect r) {
    return "{" + number(r.x) + ", " + number(r.y) + ", " + number(r.width) + ", " +
           number(r.height) + "}";
}

// Nothing is escaped: a quote or line feed inside the text goes into the record as it stands.
std::string quote(const std::string& text) {
    return "\"" + text + "\"";
}

std::vector<std::string> Recorder::commands() const {
    std::vector<std::string> out;
    for (const auto& c : calls) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; a "? " further along does not make a line a query.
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

// Platform

namespace {

// The caller's handle on a timer. It shares the ScheduledTimer with the platform's list, so
// destroying the handle cancels the timer by clearing `alive` while the entry and its block stay
// in the list.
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
    recorder.add("makeWebView(" + describe(frame) +
                 ", persistent=" + flag(configuration.persistentDataStore) +
                 ", fullscreen=" + flag(configuration.elementFullscreenEnabled) +
                 ", handlers=" + list(configuration.scriptMessageHandlerNames) +
                 ", handler=" + (configuration.scriptMessageHandler ? "app" : "none") + ")");
    auto made = std::make_unique<FakeWebView>(*this, frame, configuration);
    // A plain pointer: the caller owns the view, and making another one replaces this entry.
    web = made.get();
    return made;
}

std::unique_ptr<Window> FakePlatform::makeWindow(Rect contentRect, WindowStyleMask style) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", style.bits());
    recorder.add("makeWindow(" + describe(contentRect) + ", style=" + hex + ")");
    auto made = std::make_unique<FakeWindow>(*this, contentRect, style);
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

std::unique_ptr<StatusItem> FakePlatform::makeStatusItem(StatusItemLength length) {
    recorder.add("makeStatusItem(" + std::to_string(static_cast<int>(length)) + ")");
    auto made = std::make_unique<FakeStatusItem>(*this, statusItemsHaveButtons);
    statusItem = made.get();
    return made;
}

// A const query can still record, since `recorder` is mutable.
std::optional<Screen> FakePlatform::mainScreen() const {
    recorder.add("? mainScreen -> " + (main ? describe(main->visibleFrame) : std::string("none")));
    return main;
}

std::unique_ptr<Timer> FakePlatform::scheduleRepeatingTimer(double seconds,
                                                            std::function<void()> fire) {
    recorder.add("scheduleRepeatingTimer(" + number(seconds) + ")");
    // `due` keeps its default, as advance skips repeating timers; the interval is only recorded
    // and kept.
    auto timer = std::make_shared<ScheduledTimer>(ScheduledTimer{seconds, std::move(fire), true});
    timers.push_back(timer);
    return std::make_unique<FakeTimer>(timer);
}

std::unique_ptr<Timer> FakePlatform::scheduleTimer(double seconds, std::function<void()> fire) {
    recorder.add("scheduleTimer(" + number(seconds) + ")");
    // The due time counts from the simulated clock, read directly so that no "? now" line appears:
    // with the clock at 2 s, a 1.5 s timer is due at 3.5 s. The cast is needed because fractional
    // seconds do not convert implicitly to the clock's integer ticks.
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
    // Kept apart from the recorder, so the list survives Recorder::clear.
    openedUrls.push_back(url);
    recorder.add("openUrl(" + quote(url) + ")");
}

std::optional<std::string> FakePlatform::configDirectory() const {
    recorder.add("? configDirectory -> " + optionalText(config));
    return config;
}

std::vector<std::string> FakePlatform::spellingDictionaries() const {
    recorder.add("? spellingDictionaries -> " + list(dictionaries));
    return dictionaries;
}

std::vector<std::string> FakePlatform::localeLanguages() const {
    recorder.add("? localeLanguages -> " + list(locale));
    return locale;
}

std::optional<std::string> FakePlatform::executablePath() const {
    recorder.add("? executablePath -> " + optionalText(executable));
    return executable;
}

std::optional<std::vector<std::string>> FakePlatform::pinnedLaunchers() const {
    // An unset list reads none and an empty one reads [], so the two stay distinct in the record.
    recorder.add("? pinnedLaunchers -> " + (pins ? list(*pins) : std::string("none")));
    return pins;
}

void FakePlatform::setPinnedLaunchers(const std::vector<std::string>& ids) {
    recorder.add("setPinnedLaunchers(" + list(ids) + ")");
    pins = ids;
}

std::optional<std::string> FakePlatform::downloadsDirectory() const {
    recorder.add("? downloadsDirectory -> " + optionalText(downloads));
    return downloads;
}

void FakePlatform::showNotice(const DesktopNotice& notice, NoticeChosen activated) {
    std::string actions;
    for (const auto& action : notice.actions) {
        actions += (actions.empty() ? "" : ", ") + quote(action.id) + "=" + quote(action.label);
    }
    recorder.add("showNotice(" + quote(notice.title) + ", " + quote(notice.body) + ", [" + actions +
                 "])");
    // The callback is only stored; a test runs it to play the user's choice.
    notices.push_back({notice, std::move(activated)});
}

void FakePlatform::openFile(const std::string& path) {
    recorder.add("openFile(" + quote(path) + ")");
}

void FakePlatform::showInFolder(const std::string& path) {
    recorder.add("showInFolder(" + quote(path) + ")");
}

std::chrono::steady_clock::time_point FakePlatform::now() const {
    // The record shows whole milliseconds, so 1.5 s after the epoch reads "1500ms", while the
    // returned time keeps its full precision.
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
        // The snapshot shares its timers with the list, so one cancelled by an earlier block in
        // this pass is seen as dead here and does not fire.
        if (!t->alive || !t->repeats) continue;
        t->fire();
        ++fired;
    }
    return fired;
}

// With timers due at 1 s and 3 s and the clock at 0, advancing by 2 s fires the first with the
// clock at 1 s, then leaves the clock at 2 s and the second pending.
void FakePlatform::advance(std::chrono::steady_clock::duration by) {
    const auto end = clock + by;
    while (true) {
        // The earliest one-shot due by the end; a block may schedule or cancel others.
        std::shared_ptr<ScheduledTimer> next;
        for (const auto& t : timers) {
            // The strict comparison keeps the first scheduled of two timers due at the same
            // moment. Searching afresh each round also finds timers that a block has just added
            // within the span.
            if (t->alive && !t->repeats && t->due <= end && (!next || t->due < next->due)) next = t;
        }
        if (!next) break;
        // A test may have set the clock past a due time by hand; the maximum keeps time from
        // running backwards.
        clock = std::max(clock, next->due);
        // Cleared before the block runs, so the timer is not picked again and pendingTimers,
        // called from the block, no longer lists it.
        next->alive = false;
        next->fire();
    }
    clock = end;
}

std::vector<double> FakePlatform::pendingTimers() const {
    std::vector<double> out;
    for (const auto& t : timers) {
        // Reports the interval asked for, not the time left: a 5 s timer still reads 5 after
        // advancing 2 s.
        if (t->alive && !t->repeats) out.push_back(t->seconds);
    }
    return out;
}

}  // namespace quovan::fake
