#pragma once
// The count on the launcher entry, as the launcher entry's D-Bus signal carries it. Plain values
// without GUI types, tested without a display.

#include <cstdint>
#include <optional>

namespace quovan::gtk {

// The launcher badge: a count and whether it shows.
struct LauncherBadge {
    std::int64_t count = 0;
    bool visible = false;
    friend bool operator==(const LauncherBadge&, const LauncherBadge&) = default;
};

// The badge for the count the core asked for; none hides it (with a count of 0).
LauncherBadge launcherBadgeFor(std::optional<std::int64_t> count);

}  // namespace quovan::gtk
