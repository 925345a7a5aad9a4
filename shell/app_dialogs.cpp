/*
 * Answers what the page asks of the desktop: file choices, alerts, confirmations, media capture
 * and sign-in; it also brings the window forward when a notification is activated. Dialogs are
 * asynchronous: the caller's callback moves into the window's handler, or runs at once when there
 * is no window, so the asker gets an answer either way. Capture questions go to the web policy
 * functions, sign-in challenges to authentication_. When a challenge is decided or cancelled with
 * a wait, pageState_ is told as well, so that the window can say a sign-in is needed.
 */
#include "shell/app.h"
#include "web/policy.h"

namespace quovan {

void App::runOpenPanel(const platform::OpenPanelParameters& parameters,
                       std::function<void(std::optional<std::vector<std::string>>)> done) {
    if (!window_) {
        done(std::nullopt);
        return;
    }
    platform::OpenPanelOptions options;
    options.allowsMultipleSelection = parameters.allowsMultipleSelection;
    options.canChooseDirectories = parameters.allowsDirectories;
    window_->beginOpenPanel(options,
                            [done = std::move(done)](int response, std::vector<std::string> urls) {
                                if (response == platform::kModalResponseOK) {
                                    done(std::move(urls));
                                } else {
                                    // Any response but OK gives no value, which the caller can
                                    // tell apart from a list of files that happens to be empty.
                                    done(std::nullopt);
                                }
                            });
}

void App::runJavaScriptAlert(const std::string& message, std::function<void()> done) {
    if (!window_) {
        done();
        return;
    }
    // No buttons of our own: the platform's single default button.
    window_->beginAlert(platform::AlertSpec{message, {}},
                        [done = std::move(done)](int) { done(); });
}

void App::runJavaScriptConfirm(const std::string& message, std::function<void(bool)> done) {
    if (!window_) {
        done(false);
        return;
    }
    window_->beginAlert(platform::AlertSpec{message, {"OK", "Cancel"}},
                        [done = std::move(done)](int response) {
                            // The comparison relies on "OK" being first in the button list above;
                            // swapping the labels would turn a refusal into consent. Every other
                            // response counts as false.
                            done(response == platform::kAlertFirstButtonReturn);
                        });
}

platform::PermissionDecision App::requestMediaCapturePermission(const platform::FrameInfo& origin,
                                                                platform::MediaCaptureType type) {
    return web::decideMediaCapture(origin, type, settings_);
}

std::string App::mediaCaptureQuestion(const platform::FrameInfo& origin,
                                      platform::MediaCaptureType type) {
    // An origin without a host is asked about under an empty name, where reading the optional
    // directly would be undefined.
    return web::mediaCaptureQuestion(origin.originHost.value_or(""), type);
}

platform::AuthenticationDecision App::decideAuthentication(
    const platform::AuthenticationChallenge& challenge) {
    auto decision = authentication_.decide(challenge);
    if (decision.action == platform::AuthenticationAction::wait) noteProxyWaiting();
    return decision;
}

void App::authenticationGiven(const platform::AuthenticationChallenge& challenge,
                              const std::string& userName) {
    authentication_.given(challenge, userName);
}

platform::AuthenticationAction App::authenticationCancelled(
    const platform::AuthenticationChallenge& challenge) {
    const auto action = authentication_.cancelled(challenge);
    if (action == platform::AuthenticationAction::wait) noteProxyWaiting();
    return action;
}

// Both callers come here after a wait, but the message appears only if authentication_ really
// holds a waiting proxy challenge.
void App::noteProxyWaiting() {
    // The page's load stays with the proxy; the notice's button (and Reload) asks again.
    if (const auto& waiting = authentication_.proxyWaiting()) {
        pageState_.signInNeeded(web::authenticationQuestion(*waiting, false).message);
    }
}

void App::notificationActivated(const platform::Activation& activation) {
    if (!window_) return;      // before launch: nothing to bring forward, and the token goes unused
    bringForward(activation);  // as it is: a collapsed panel stays the panel
}

}  // namespace quovan
