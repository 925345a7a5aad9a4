// The hub's title-bar message: the drag areas of the page on screen, from the hub's main frame
// only.

#include "base/contract.h"
#include "shell/app.h"
#include "strips/title_messages.h"

namespace quovan {

void App::didReceiveScriptMessage(const platform::ScriptMessage& message) {
    if (message.name != contract::kTitlebarMessage) return;
    // A sender that could not be established is no better than a wrong one.
    if (!message.frame || !message.frame->isMainFrame) return;
    const auto& hubHost = settings_.HUB.host;
    if (!hubHost || !message.frame->originHost || *message.frame->originHost != *hubHost) return;
    if (!web_) return;
    if (auto areas = readTitleMessage(message.body, web_->bounds())) {
        strips_.bars = std::move(areas->bars);
        strips_.holes = std::move(areas->holes);
    }
}

}  // namespace quovan
