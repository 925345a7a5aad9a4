#pragma once
// Keeping the hub in the window through a whole day. When the hub cannot be shown (the network
// is away, its certificate is refused, its load fails otherwise, its page's process keeps dying,
// or the page stopped answering) the window shows the app's own notice in its place, the status
// button says the hub is unavailable rather than showing "nothing unread", and the hub is tried
// again until it is back. Every decision is here;
// the platform only reports what happens (plain values) and carries out the result.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/settings.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "web/reload_guard.h"

namespace quovan::web {

class PageState final : public platform::SystemObserver {
  public:
    enum class Condition {
        shown,    // the web page is in view (or loading)
        offline,  // the hub could not be reached; tried again with growing waits
        // The hub's certificate was refused. Never let through; tried again only when something
        // may have changed it (the network, a wake-up, the user), since a try finds the same
        // certificate until then.
        untrusted,
        failed,         // the hub's load failed otherwise (a redirect loop); tried again later
        stopped,        // the page's process died too often; tried once more a minute later
        notResponding,  // the page has not answered for kHungAfter
        signInNeeded,   // a proxy waits for a user name and password the user has not given
    };

    // How long the page may leave the app without an answer before it counts as hung.
    static constexpr std::chrono::seconds kHungAfter{10};
    // An answer this late already counts as hung for the user's Reload, which then ends the
    // page's process first (a reload would wait on it).
    static constexpr std::chrono::seconds kSlowAnswer{3};
    // The one more try after the crash guard gave up.
    static constexpr std::chrono::seconds kStoppedRetry{60};

    PageState(const Settings& settings, platform::Platform& platform);
    ~PageState() override;
    PageState(const PageState&) = delete;
    PageState& operator=(const PageState&) = delete;

    // At launch, once the web view and the status item are made; `status` may be absent.
    void attach(platform::WebView& web, platform::StatusButton* status);

    Condition condition() const { return condition_; }
    bool available() const { return condition_ == Condition::shown; }

    // What the page's engine reports. loadFailed answers whether the app shows its own notice.
    bool loadFailed(const platform::LoadFailure& failure);
    void loadCommitted();
    void responsivenessChanged(bool responsive);
    // The page's process ended on its own (crash, memory limit): the hub is loaded again unless
    // the guard says the page keeps taking its process down.
    void processTerminated();
    void dialogOpened();
    // The page's load waits on a proxy that wants a user name and password, and the user did not
    // give them: the notice says so, and its button asks again. `message` names the proxy.
    void signInNeeded(const std::string& message);

    // The unread poll's question to the page: a ticket for its answer, or nothing when the page
    // is not in view (also when the question finds it hung), so that nothing is asked.
    std::optional<std::uint64_t> pageAsked();
    void pageAnswered(std::uint64_t ticket);

    // The user's Reload (menu, Ctrl+R) and the notice's button.
    void reload();
    // Told of each of the user's reloads first; when it answers true it has dealt with it (a
    // sign-in asked for again), and the page is not asked for again.
    void observeUserReloads(std::function<bool()> observer) { userReloads_ = std::move(observer); }

    void networkAvailabilityChanged(bool available) override;
    void systemDidWake() override;

  private:
    using Clock = std::chrono::steady_clock;

    // Into a condition of an unavailable hub: the status button says so. The notice is shown by
    // the caller, once its timers are set.
    bool refusedElsewhere(const platform::LoadFailure& failure, const std::string& host);
    void dismissRefused();
    void setCondition(Condition condition);
    // The conditions in which the page that failed is tried again (by a trigger or the user).
    static bool awaitsTry(Condition condition);
    void showPageAgain();
    void showNotice();
    void updateObserving();
    // The next try after `delay`, counted down on the notice.
    void arm(std::chrono::seconds delay, std::function<void()> fire);
    void disarm();
    // A try at the page that failed to load. A trigger (timer, network, wake) does not restart a
    // try under way; the user does.
    void tryAgain(bool byUser);
    void retryStopped();
    void hung();
    bool unresponsive() const;
    void endProcess();
    void forgetProcess();
    std::function<void()> weak(void (PageState::*member)());

    const Settings& settings_;
    platform::Platform& platform_;
    platform::WebView* web_ = nullptr;
    platform::StatusButton* status_ = nullptr;

    Condition condition_ = Condition::shown;
    ReloadGuard guard_;
    // Offline, untrusted or failed: the load that failed (tried again as it was) and how many
    // failed in a row in that condition.
    platform::LoadFailure failure_;
    int failedTries_ = 0;
    // A try of ours is under way (loading), and a trigger came meanwhile: then the next try
    // follows its failure at once.
    bool trying_ = false;
    bool triggeredWhileTrying_ = false;
    std::unique_ptr<platform::Timer> retryTimer_;
    std::optional<std::chrono::seconds> nextTryIn_;
    bool observing_ = false;
    std::function<bool()> userReloads_;
    std::string signInMessage_;

    // Answers of the page's process. The engine's own view (it looks only now and then), and the
    // unread poll's questions still unanswered: since when, and which process they went to.
    bool engineUnresponsive_ = false;
    std::unique_ptr<platform::Timer> engineTimer_;
    std::uint64_t generation_ = 1;
    int unanswered_ = 0;
    std::optional<Clock::time_point> unansweredSince_;
    // The page waits on the user's answer to a script dialog and answers nothing meanwhile.
    bool waitingOnDialog_ = false;
    // The notice of another host's page whose certificate was refused is in view, over the page.
    bool refusedShown_ = false;

    std::shared_ptr<PageState*> self_;
};

// What a failed load of an inside page makes of the hub: the condition it enters, or `shown`
// where the engine's own handling applies (another load took its place, a decision stopped it,
// the engine's media player took it over).
PageState::Condition conditionFor(platform::LoadError error);

// The wait before the next try in `condition` after `failedTries` failures in a row (at least 1),
// or none where no timer tries again. Offline: 2, 4, 8, 16, 32 seconds, then a minute each time.
// Failed: 30 seconds, doubling up to 5 minutes.
std::optional<std::chrono::seconds> nextTryAfter(PageState::Condition condition, int failedTries);

// What failed, in one sentence the user reads, for a failure of a page of `host`.
std::string failureMessage(platform::LoadError error, const std::string& host);
// Why the certificate of `host` was refused, and that the connection was not made: one sentence.
std::string certificateMessage(platform::CertificateFault fault, const std::string& host);
// What the status button says beside the app's name while the hub is unavailable ("offline");
// `failure` is the failed load behind an offline, untrusted or failed hub.
std::string statusNote(PageState::Condition condition, const platform::LoadFailure& failure);

}  // namespace quovan::web
