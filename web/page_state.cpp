#include "web/page_state.h"

#include <algorithm>

#include "base/contract.h"
#include "base/url.h"

namespace quovan::web {

namespace {

using namespace std::chrono_literals;
using Condition = PageState::Condition;

// The pictures of the notice, as symbol names (the platform maps them to its own icons).
constexpr const char* kOfflineSymbol = "wifi.slash";
constexpr const char* kTroubleSymbol = "exclamationmark.triangle";

// What the status button says beside the app's name while the hub is unavailable.
const char* noteFor(Condition condition) {
    switch (condition) {
        case Condition::offline:
            return "offline";
        case Condition::stopped:
            return "stopped";
        case Condition::notResponding:
            return "not responding";
        case Condition::signInNeeded:
            return "offline";
        case Condition::shown:
            break;
    }
    return "";
}

std::string quoted(const std::string& host) {
    return "\u201c" + host + "\u201d";
}

std::string hostOf(const std::string& url) {
    const auto parsed = parseUrl(url);
    return parsed && parsed->host ? *parsed->host : std::string();
}

}  // namespace

bool isNetworkFailure(platform::LoadError error) {
    switch (error) {
        case platform::LoadError::hostNotFound:
        case platform::LoadError::connectionRefused:
        case platform::LoadError::timedOut:
        case platform::LoadError::networkUnreachable:
        case platform::LoadError::connectionLost:
        case platform::LoadError::proxyFailed:
            return true;
        case platform::LoadError::cancelled:
        case platform::LoadError::policy:
        case platform::LoadError::plugin:
        case platform::LoadError::other:
            break;
    }
    return false;
}

std::chrono::seconds retryDelay(int failedTries) {
    // Doubling from 2 seconds: quick while the outage may be a blip, then once a minute.
    if (failedTries <= 1) return 2s;
    if (failedTries >= 6) return 60s;
    return std::chrono::seconds(2 << (failedTries - 1));
}

std::string failureMessage(platform::LoadError error, const std::string& host) {
    switch (error) {
        case platform::LoadError::hostNotFound:
            return "The address " + quoted(host) +
                   " could not be found; this computer may be offline.";
        case platform::LoadError::connectionRefused:
            return quoted(host) + " did not accept the connection.";
        case platform::LoadError::timedOut:
            return quoted(host) + " did not answer in time.";
        case platform::LoadError::networkUnreachable:
            return "This computer is not connected to a network.";
        case platform::LoadError::connectionLost:
            return "The connection to " + quoted(host) + " was lost.";
        case platform::LoadError::proxyFailed:
            return "The proxy server did not let the connection through.";
        default:
            return quoted(host) + " could not be reached.";
    }
}

PageState::PageState(const Settings& settings, platform::Platform& platform)
    : settings_(settings), platform_(platform), self_(std::make_shared<PageState*>(this)) {}

PageState::~PageState() {
    if (observing_) platform_.observeSystem(nullptr);
}

void PageState::attach(platform::WebView& web, platform::StatusButton* status) {
    web_ = &web;
    status_ = status;
}

std::function<void()> PageState::weak(void (PageState::*member)()) {
    return [self = std::weak_ptr<PageState*>(self_), member] {
        if (auto state = self.lock()) ((*state)->*member)();
    };
}

// Loads

bool PageState::loadFailed(const platform::LoadFailure& failure) {
    // A cancelled load was replaced by another, whose own end will come.
    if (web_ == nullptr || failure.error == platform::LoadError::cancelled) return false;
    const auto url = parseUrl(failure.url);
    if (!url || !url->host || !settings_.isInside(*url->host)) return false;
    if (!isNetworkFailure(failure.error)) {
        // The hub answered, or something other than the network stands in the way: trying again
        // would not help. The engine's own handling applies.
        if (std::exchange(trying_, false) && condition_ != Condition::shown) showPageAgain();
        return false;
    }
    trying_ = false;
    failure_ = failure;
    ++failedTries_;
    setCondition(Condition::offline);
    if (std::exchange(triggeredWhileTrying_, false)) {
        tryAgain(false);
    } else {
        arm(retryDelay(failedTries_), [this] { tryAgain(false); });
        showNotice();
    }
    return true;
}

void PageState::signInNeeded(const std::string& message) {
    if (web_ == nullptr) return;
    // The load is still under way, held by the proxy: nothing to try again meanwhile.
    trying_ = false;
    disarm();
    signInMessage_ = message;
    setCondition(Condition::signInNeeded);
    showNotice();
}

void PageState::loadCommitted() {
    trying_ = false;
    triggeredWhileTrying_ = false;
    if (condition_ != Condition::shown) showPageAgain();
}

// The states

void PageState::setCondition(Condition condition) {
    if (condition == condition_) return;
    const bool wasAvailable = available();
    condition_ = condition;
    if (status_ != nullptr) {
        status_->setAvailability(false, noteFor(condition));
        // No count while the hub is away, so that nothing stale shows; the poll keeps it clear.
        if (wasAvailable) status_->setTitle("");
    }
    if (wasAvailable) platform_.application().setDockBadge(std::nullopt);
    updateObserving();
}

void PageState::showPageAgain() {
    condition_ = Condition::shown;
    failedTries_ = 0;
    disarm();
    web_->hidePageNotice();
    if (status_ != nullptr) status_->setAvailability(true, "");
    updateObserving();
}

void PageState::showNotice() {
    platform::PageNotice notice;
    notice.buttonTitle = "Reload";
    notice.symbolName = kTroubleSymbol;
    switch (condition_) {
        case Condition::offline:
            notice.symbolName = kOfflineSymbol;
            notice.title = "Can\u2019t reach " + std::string(contract::kWindowTitle);
            notice.message = failureMessage(failure_.error, hostOf(failure_.url));
            notice.buttonTitle = "Try Again";
            break;
        case Condition::stopped:
            notice.title = "The hub stopped";
            notice.message = "Its page kept closing unexpectedly, so it was not started again.";
            break;
        case Condition::notResponding:
            notice.title = "The hub is not responding";
            notice.message =
                "Its page has not answered for " + std::to_string(kHungAfter.count()) + " seconds.";
            break;
        case Condition::signInNeeded:
            notice.symbolName = kOfflineSymbol;
            notice.title = "Sign in to the proxy server";
            notice.message = signInMessage_;
            notice.buttonTitle = "Sign In";
            break;
        case Condition::shown:
            return;
    }
    notice.action = weak(&PageState::reload);
    if (nextTryIn_) notice.nextTryInSeconds = double(nextTryIn_->count());
    notice.trying = trying_;
    web_->showPageNotice(notice);
}

// Network and wake-ups are only of interest while waiting to reach the hub again.
void PageState::updateObserving() {
    const bool wanted = condition_ == Condition::offline;
    if (wanted == observing_) return;
    observing_ = wanted;
    platform_.observeSystem(wanted ? this : nullptr);
}

void PageState::arm(std::chrono::seconds delay, std::function<void()> fire) {
    nextTryIn_ = delay;
    // The timer belongs to this object: it cannot fire once this is gone. Its block ends the
    // timer that holds it, so it keeps what it needs first.
    retryTimer_ = platform_.scheduleTimer(double(delay.count()), [this, fire = std::move(fire)] {
        auto* self = this;
        const auto run = fire;
        self->disarm();
        run();
    });
}

void PageState::disarm() {
    retryTimer_.reset();
    nextTryIn_.reset();
}

// Trying again

void PageState::tryAgain(bool byUser) {
    if (condition_ != Condition::offline) return;
    if (trying_ && !byUser) {
        triggeredWhileTrying_ = true;
        return;
    }
    disarm();
    trying_ = true;
    if (unresponsive()) endProcess();
    // The page the user was on, not the start page.
    web_->loadRequest(platform::UrlRequest{failure_.url, 0, 60});
    showNotice();
}

void PageState::networkAvailabilityChanged(bool available) {
    if (available) tryAgain(false);
}

void PageState::systemDidWake() {
    tryAgain(false);
}

void PageState::reload() {
    if (web_ == nullptr) return;
    if (userReloads_ && userReloads_()) return;
    if (condition_ == Condition::offline) {
        tryAgain(true);
        return;
    }
    // A reload would wait on a page that hangs: its process ends first.
    if (unresponsive()) endProcess();
    web_->reload();
    if (condition_ != Condition::shown) {
        disarm();
        trying_ = true;
        showNotice();
    }
}

// The page's process

void PageState::processTerminated() {
    if (web_ == nullptr) return;
    forgetProcess();
    if (!guard_.allow(platform_.now())) {
        trying_ = false;
        const bool fresh = condition_ != Condition::stopped;
        setCondition(Condition::stopped);
        if (!retryTimer_) {
            arm(kStoppedRetry, [this] { retryStopped(); });
        } else if (!fresh) {
            return;  // already said, and the try is planned
        }
        showNotice();
        return;
    }
    // The hub itself, as at launch, not whatever page the view was on.
    web_->loadRequest(platform::UrlRequest{settings_.HUB.text, 0, 60});
    if (condition_ == Condition::offline) {
        // It stands for the next try: its failure or its page ends the wait.
        disarm();
        trying_ = true;
        showNotice();
    } else if (condition_ != Condition::shown) {
        showPageAgain();
    }
}

void PageState::retryStopped() {
    if (condition_ != Condition::stopped) return;
    // A minute after the guard gave up, the oldest reload it counted has left its window.
    if (!guard_.allow(platform_.now())) {
        arm(kStoppedRetry, [this] { retryStopped(); });
    } else {
        trying_ = true;
        web_->loadRequest(platform::UrlRequest{settings_.HUB.text, 0, 60});
    }
    showNotice();
}

void PageState::responsivenessChanged(bool responsive) {
    engineUnresponsive_ = !responsive;
    if (responsive) {
        engineTimer_.reset();
        if (condition_ == Condition::notResponding && !trying_) showPageAgain();
        return;
    }
    if (!engineTimer_) {
        engineTimer_ = platform_.scheduleTimer(double(kHungAfter.count()), [this] {
            auto* self = this;  // the block goes with its timer
            self->engineTimer_.reset();
            if (self->engineUnresponsive_) self->hung();
        });
    }
}

void PageState::dialogOpened() {
    waitingOnDialog_ = true;
}

std::optional<std::uint64_t> PageState::pageAsked() {
    if (!available()) return std::nullopt;
    const auto now = platform_.now();
    if (unanswered_ == 0) {
        unansweredSince_ = now;
    } else if (!waitingOnDialog_ && now - *unansweredSince_ >= kHungAfter) {
        hung();
        return std::nullopt;
    }
    ++unanswered_;
    return generation_;
}

void PageState::pageAnswered(std::uint64_t ticket) {
    // An answer from a process that is gone says nothing about the one there is now.
    if (ticket != generation_ || unanswered_ == 0) return;
    --unanswered_;
    // The page runs: what is still unanswered counts from now.
    waitingOnDialog_ = false;
    if (unanswered_ == 0) {
        unansweredSince_.reset();
    } else {
        unansweredSince_ = platform_.now();
    }
    if (condition_ == Condition::notResponding && !trying_ && !engineUnresponsive_) showPageAgain();
}

void PageState::hung() {
    if (condition_ != Condition::shown) return;
    setCondition(Condition::notResponding);
    showNotice();
}

bool PageState::unresponsive() const {
    if (condition_ == Condition::notResponding || engineUnresponsive_) return true;
    return unanswered_ > 0 && !waitingOnDialog_ &&
           platform_.now() - *unansweredSince_ >= kSlowAnswer;
}

void PageState::endProcess() {
    web_->terminateWebProcess();
    forgetProcess();
}

void PageState::forgetProcess() {
    ++generation_;
    unanswered_ = 0;
    unansweredSince_.reset();
    waitingOnDialog_ = false;
    engineUnresponsive_ = false;
    engineTimer_.reset();
}

}  // namespace quovan::web
