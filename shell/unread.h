#pragma once
// The unread count that the page publishes, and how the status button and the launcher badge
// show it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quovan {

// Reads an optional single sign and one or more ASCII digits, nothing else, as a signed 64-bit
// number. Any other text, and a value out of range, counts as 0.
std::int64_t parseUnread(std::string_view text);

// " n" for a positive count, otherwise empty.
std::string unreadStatusTitle(std::int64_t count);

// The count for a positive count, otherwise no badge.
std::optional<std::int64_t> unreadBadgeCount(std::int64_t count);

}  // namespace quovan
