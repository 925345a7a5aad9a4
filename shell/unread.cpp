/*
 * Reads the unread count from text and shapes it for display; zero and negative counts show
 * nothing.
 */
#include "shell/unread.h"

#include <algorithm>
#include <charconv>

namespace quovan {

std::int64_t parseUnread(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    // Refuses "" and a lone sign, so text.front() below has a character to read, and also "+-5",
    // whose rest from_chars would accept as -5.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    // from_chars takes a minus sign but not a plus sign.
    const std::string_view number = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Digits alone can still overflow: 9223372036854775808 gives 0.
    if (error != std::errc{} || end != number.data() + number.size()) return 0;
    return value;
}

std::string unreadStatusTitle(std::int64_t count) {
    return count > 0 ? " " + std::to_string(count) : std::string();
}

std::optional<std::int64_t> unreadBadgeCount(std::int64_t count) {
    if (count > 0) return count;
    return std::nullopt;
}

}  // namespace quovan
