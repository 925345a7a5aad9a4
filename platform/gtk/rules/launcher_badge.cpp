/*
 * Wraps an optional count; a present 0 still shows the badge.
 */
#include "platform/gtk/rules/launcher_badge.h"

namespace quovan::gtk {

LauncherBadge launcherBadgeFor(std::optional<std::int64_t> count) {
    if (!count) return {};
    return {*count, true};
}

}  // namespace quovan::gtk
