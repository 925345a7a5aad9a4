/*
 * Answers the engine's requests without showing any panel: `done` is called before each method
 * returns, with no files, a dismissal or a refusal, and media capture is left to a prompt.
 */
#include "shell/app.h"

namespace quovan {

void App::runOpenPanel(const platform::OpenPanelParameters&,
                       std::function<void(std::optional<std::vector<std::string>>)> done) {
    done(std::nullopt);
}
void App::runJavaScriptAlert(const std::string&, std::function<void()> done) {
    done();
}
void App::runJavaScriptConfirm(const std::string&, std::function<void(bool)> done) {
    done(false);
}
platform::PermissionDecision App::requestMediaCapturePermission(const platform::FrameInfo&) {
    return platform::PermissionDecision::prompt;
}

}  // namespace quovan
