#include "platform/gtk/rules/launcher_badge.h"

#include <charconv>

namespace quovan::gtk {

LauncherBadge launcherBadgeFor(const std::optional<std::string>& label) {
    if (!label || label->empty()) return {};
    std::int64_t count = 0;
    const char* first = label->data();
    const char* last = first + label->size();
    const auto [end, error] = std::from_chars(first, last, count);
    if (error != std::errc() || end != last) return {};
    return {count, true};
}

}  // namespace quovan::gtk
