#include "shell/unread.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "shell/app.h"
#include "shell/contract.h"

namespace quovan {

std::int64_t parseUnread(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    // from_chars takes a minus sign but not a plus sign.
    const std::string_view number = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc{} || end != number.data() + number.size()) return 0;
    return value;
}

std::string unreadStatusTitle(std::int64_t count) {
    return count > 0 ? " " + std::to_string(count) : std::string();
}

std::optional<std::string> unreadBadgeLabel(std::int64_t count) {
    if (count > 0) return std::to_string(count);
    return std::nullopt;
}

void App::readUnread() {
    // The answer may come after the App is gone: hold it weakly. The badge belongs to the
    // application, which outlives the App, so it is written either way.
    platform::Application* application = &platform_.application();
    // While the hub is away there is no page to ask (or one that would not answer): both
    // displays stay clear, as for a page without a count.
    const auto question = pageState_.pageAsked();
    if (!question) {
        if (auto* button = status ? status->button() : nullptr)
            button->setTitle(unreadStatusTitle(0));
        application->setDockBadgeLabel(unreadBadgeLabel(0));
        return;
    }
    web->evaluateJavaScript(
        std::string(contract::kUnreadScript),
        [self = std::weak_ptr<App*>(self_), application,
         ticket = *question](std::optional<std::string> result) {
            const std::int64_t count = parseUnread(result ? *result : "0");
            if (auto app = self.lock()) {
                (*app)->pageState_.pageAnswered(ticket);
                if (auto* button = (*app)->status ? (*app)->status->button() : nullptr)
                    button->setTitle(unreadStatusTitle(count));
            }
            application->setDockBadgeLabel(unreadBadgeLabel(count));
        });
}

}  // namespace quovan
