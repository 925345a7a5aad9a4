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
                            done(response == platform::kAlertFirstButtonReturn);
                        });
}

platform::PermissionDecision App::requestMediaCapturePermission(const platform::FrameInfo& origin,
                                                                platform::MediaCaptureType type) {
    return web::decideMediaCapture(origin, type, settings_);
}

void App::notificationActivated(const platform::Activation& activation) {
    if (!window_) return;      // before launch: nothing to bring forward, and the token goes unused
    bringForward(activation);  // as it is: a collapsed panel stays the panel
}

}  // namespace quovan
