/*
 * Two independent checks without state: one rejects a token by length or byte, the other parses a
 * number at the end of an id.
 */
#include "platform/gtk/rules/activation_token.h"

#include <charconv>

namespace quovan::gtk {

bool usableActivationToken(std::string_view token) {
    if (token.empty() || token.size() > 1024) return false;
    for (const char c : token) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative without the cast and
        // count as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

std::optional<std::uint32_t> startupIdTime(std::string_view startupId) {
    // The last "_TIME" counts: the part before it is the launcher's own.
    const auto at = startupId.rfind("_TIME");
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view digits = startupId.substr(at + 5);
    std::uint32_t time = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
    // The digits must reach the end: "a_TIME12x" gives none.
    if (error != std::errc() || end != digits.data() + digits.size() || time == 0) {
        return std::nullopt;
    }
    return time;
}

}  // namespace quovan::gtk
