#pragma once
// The count on the launcher entry. Plain functions without GUI types, tested without a display.

#include <cstdint>
#include <optional>
#include <string>

namespace quovan::gtk {

// The launcher badge: a count and whether it shows. A label that is not a whole number hides it.
struct LauncherBadge {
    std::int64_t count = 0;
    bool visible = false;
    friend bool operator==(const LauncherBadge&, const LauncherBadge&) = default;
};
LauncherBadge launcherBadgeFor(const std::optional<std::string>& label);

}  // namespace quovan::gtk
