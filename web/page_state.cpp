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

std::string quoted(const std::string& host) {
    return "\u201c" + host + "\u201d";
}

std::string hostOf(const std::string& url) {
    const auto parsed = parseUrl(url);
    return parsed && parsed->host ? *parsed->host : std::string();
}

// The doubling wait from `first` up to `longest`.
std::chrono::seconds doubling(std::chrono::seconds first, std::chrono::seconds longest,
                              int failedTries) {
    auto wait = first;
    for (int i = 1; i < failedTries && wait < longest; ++i) wait *= 2;
    return std::min(wait, longest);
}

const char* certificateNote(platform::CertificateFault fault) {
    using platform::CertificateFault;
    switch (fault) {
        case CertificateFault::revoked:
            return "revoked certificate";
        case CertificateFault::selfSigned:
            return "self-signed certificate";
        case CertificateFault::unknownAuthority:
            return "certificate from an unknown authority";
        case CertificateFault::wrongHost:
            return "certificate for another host";
        case CertificateFault::expired:
            return "expired certificate";
        case CertificateFault::notYetValid:
            return "certificate not valid yet";
        case CertificateFault::insecure:
            return "insecure certificate";
        case CertificateFault::unverified:
            break;
    }
    return "unverified certificate";
}

const char* failedNote(platform::LoadError error) {
    switch (error) {
        case platform::LoadError::tooManyRedirects:
            return "too many redirections";
        case platform::LoadError::secureConnectionFailed:
            return "no secure connection";
        case platform::LoadError::badResponse:
            return "unreadable answer";
        default:
            return "page not loaded";
    }
}

}  // namespace

Condition conditionFor(platform::LoadError error) {
    switch (error) {
        case platform::LoadError::hostNotFound:
        case platform::LoadError::connectionRefused:
        case platform::LoadError::timedOut:
        case platform::LoadError::networkUnreachable:
        case platform::LoadError::connectionLost:
        case platform::LoadError::proxyFailed:
            return Condition::offline;
        case platform::LoadError::badCertificate:
            return Condition::untrusted;
        case platform::LoadError::secureConnectionFailed:
        case platform::LoadError::tooManyRedirects:
        case platform::LoadError::badResponse:
        case platform::LoadError::other:
            return Condition::failed;
        case platform::LoadError::cancelled:
        case platform::LoadError::policy:
        case platform::LoadError::plugin:
            break;
    }
    return Condition::shown;
}

std::optional<std::chrono::seconds> nextTryAfter(Condition condition, int failedTries) {
    switch (condition) {
        case Condition::offline:
            // Quick while the outage may be a blip, then once a minute.
            return doubling(2s, 60s, failedTries);
        case Condition::failed:
            // The hub answers, but wrongly: a person mends that, in minutes rather than seconds,
            // and each try of a redirect loop costs the hub some twenty requests. So the first try
            // comes soon enough for a passing fault (a deploy), then the waits grow, so that
            // every window left open all day does not keep hammering a broken hub.
            return doubling(30s, 300s, failedTries);
        case Condition::untrusted:
            // The same certificate comes back until something changes: a timer would only loop.
        case Condition::shown:
        case Condition::stopped:
        case Condition::notResponding:
        case Condition::signInNeeded:
            break;
    }
    return std::nullopt;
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
        case platform::LoadError::tooManyRedirects:
            return quoted(host) + " kept redirecting the page, so it never arrived.";
        case platform::LoadError::secureConnectionFailed:
            return "A secure connection to " + quoted(host) + " could not be set up.";
        case platform::LoadError::badResponse:
            return quoted(host) + " sent an answer that could not be read.";
        case platform::LoadError::other:
            return "The page of " + quoted(host) + " could not be loaded.";
        default:
            return quoted(host) + " could not be reached.";
    }
}

std::string certificateMessage(platform::CertificateFault fault, const std::string& host) {
    using platform::CertificateFault;
    const std::string notMade = ", so the connection was not made.";
    switch (fault) {
        case CertificateFault::revoked:
            return "The certificate of " + quoted(host) + " has been revoked" + notMade;
        case CertificateFault::selfSigned:
            return quoted(host) + " offered a self-signed certificate, which nobody vouches for" +
                   notMade;
        case CertificateFault::unknownAuthority:
            return "The certificate of " + quoted(host) +
                   " comes from an authority this computer does not trust" + notMade;
        case CertificateFault::wrongHost:
            return "The certificate " + quoted(host) + " offered is for another host" + notMade;
        case CertificateFault::expired:
            return "The certificate of " + quoted(host) +
                   " has expired (or this computer\u2019s clock is wrong)" + notMade;
        case CertificateFault::notYetValid:
            return "The certificate of " + quoted(host) +
                   " is not valid yet (or this computer\u2019s clock is wrong)" + notMade;
        case CertificateFault::insecure:
            return "The certificate of " + quoted(host) + " uses an insecure algorithm" + notMade;
        case CertificateFault::unverified:
            break;
    }
    return "The certificate of " + quoted(host) + " could not be verified" + notMade;
}

std::string statusNote(Condition condition, const platform::LoadFailure& failure) {
    switch (condition) {
        case Condition::offline:
            return "offline";
        case Condition::untrusted:
            return std::string("not available: ") + certificateNote(failure.certificate);
        case Condition::failed:
            return std::string("not available: ") + failedNote(failure.error);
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
    if (!url || !url->host) return false;
    // Only the hub and the sign-in pages it depends on take the hub's way: another host's page is
    // no part of the hub.
    if (!settings_.isInside(*url->host)) return refusedElsewhere(failure, *url->host);
    const Condition next = conditionFor(failure.error);
    if (next == Condition::shown) {
        // No failure of the hub's: a decision stopped the load, or the engine took it over.
        if (std::exchange(trying_, false) && condition_ != Condition::shown) showPageAgain();
        return false;
    }
    trying_ = false;
    // Failures count in a row of the same trouble; another trouble starts from its first wait.
    const bool same = next == condition_;
    if (!same) failedTries_ = 0;
    failure_ = failure;
    ++failedTries_;
    setCondition(next);
    // Within a condition the note may change still (another certificate, another failure).
    if (same && status_ != nullptr) status_->setAvailability(false, statusNote(next, failure_));
    if (std::exchange(triggeredWhileTrying_, false)) {
        tryAgain(false);
        return true;
    }
    if (const auto delay = nextTryAfter(next, failedTries_)) {
        arm(*delay, [this] { tryAgain(false); });
    } else {
        disarm();
    }
    showNotice();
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
    if (condition_ != Condition::shown) {
        showPageAgain();
    } else if (std::exchange(refusedShown_, false)) {
        web_->hidePageNotice();
    }
}

// Another host's page whose certificate was refused: the load did not happen, and the page the
// view holds (the hub's, mostly) is still there under the notice, still counted. Said as plainly
// as for the hub, with no way past it and nothing tried again: the user goes back to that page.
// Its other failures keep the engine's own page, as they always had.
bool PageState::refusedElsewhere(const platform::LoadFailure& failure, const std::string& host) {
    if (failure.error != platform::LoadError::badCertificate || condition_ != Condition::shown) {
        return false;
    }
    platform::PageNotice notice;
    notice.symbolName = kTroubleSymbol;
    notice.title = "Can\u2019t verify " + host;
    notice.message = certificateMessage(failure.certificate, host);
    notice.buttonTitle = "Go Back";
    notice.action = weak(&PageState::dismissRefused);
    refusedShown_ = true;
    web_->showPageNotice(notice);
    return true;
}

void PageState::dismissRefused() {
    if (!std::exchange(refusedShown_, false) || condition_ != Condition::shown) return;
    web_->hidePageNotice();
}

// The states

void PageState::setCondition(Condition condition) {
    if (condition == condition_) return;
    const bool wasAvailable = available();
    condition_ = condition;
    if (status_ != nullptr) {
        status_->setAvailability(false, statusNote(condition, failure_));
        // No count while the hub is away, so that nothing stale shows; the poll keeps it clear.
        if (wasAvailable) status_->setTitle("");
    }
    if (wasAvailable) platform_.application().setDockBadge(std::nullopt);
    updateObserving();
}

void PageState::showPageAgain() {
    condition_ = Condition::shown;
    refusedShown_ = false;
    failedTries_ = 0;
    disarm();
    web_->hidePageNotice();
    if (status_ != nullptr) status_->setAvailability(true, "");
    updateObserving();
}

void PageState::showNotice() {
    refusedShown_ = false;  // the hub's notice takes its place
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
        case Condition::untrusted:
            // One way on only: trying again. The certificate is never let through.
            notice.title = "Can\u2019t verify " + std::string(contract::kWindowTitle);
            notice.message = certificateMessage(failure_.certificate, hostOf(failure_.url));
            notice.buttonTitle = "Try Again";
            notice.nextTryNote = "Tried again when the network changes or the computer wakes.";
            break;
        case Condition::failed:
            notice.title = "Can\u2019t load " + std::string(contract::kWindowTitle);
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

bool PageState::awaitsTry(Condition condition) {
    return condition == Condition::offline || condition == Condition::untrusted ||
           condition == Condition::failed;
}

// Network and wake-ups are only of interest while waiting to load the hub again.
void PageState::updateObserving() {
    const bool wanted = awaitsTry(condition_);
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
    if (!awaitsTry(condition_)) return;
    if (trying_ && !byUser) {
        triggeredWhileTrying_ = true;
        return;
    }
    disarm();
    trying_ = true;
    if (unresponsive()) endProcess();
    // The page the user was on, not the start page.
    web_->loadRequest(platform::UrlRequest{failure_.url});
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
    if (awaitsTry(condition_)) {
        tryAgain(true);
        return;
    }
    // The page under a refused page's notice is what the user asks to see again.
    dismissRefused();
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
    web_->loadRequest(platform::UrlRequest{settings_.HUB.text});
    if (awaitsTry(condition_)) {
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
        web_->loadRequest(platform::UrlRequest{settings_.HUB.text});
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
