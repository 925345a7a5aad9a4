// The unread count, read from the page on the timer and shown on the status button and badge.

#include "base/contract.h"
#include "shell/app.h"
#include "shell/unread.h"

namespace quovan {

void App::readUnread() {
    // The answer may come after the App is gone: hold it weakly. The badge belongs to the
    // application, which outlives the App, so it is written either way.
    platform::Application* application = &platform_.application();
    // While the hub is away there is no page to ask (or one that would not answer): both
    // displays stay clear, as for a page without a count.
    const auto question = pageState_.pageAsked();
    if (!question) {
        if (auto* button = status_ ? status_->button() : nullptr)
            button->setTitle(unreadStatusTitle(0));
        application->setDockBadge(unreadBadgeCount(0));
        return;
    }
    web_->evaluateJavaScript(
        std::string(contract::kUnreadScript),
        [self = std::weak_ptr<App*>(self_), application,
         ticket = *question](std::optional<std::string> result) {
            const std::int64_t count = parseUnread(result ? *result : "0");
            if (auto app = self.lock()) {
                (*app)->pageState_.pageAnswered(ticket);
                if (auto* button = (*app)->status_ ? (*app)->status_->button() : nullptr)
                    button->setTitle(unreadStatusTitle(count));
            }
            application->setDockBadge(unreadBadgeCount(count));
        });
}

}  // namespace quovan
