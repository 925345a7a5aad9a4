// parseUnread: the answer is 0 unless the text is exactly an optional sign and ASCII digits whose
// value fits a signed 64-bit number, and then it is that value. The value is worked out here in
// 128 bits, independently of the parse.
#include <cstdint>
#include <limits>

#include "fuzz/fuzz_support.h"
#include "shell/unread.h"

namespace {

// The value of a strictly valid text, or none.
bool strictValue(std::string_view text, std::int64_t& value) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    __int128 magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > (__int128{1} << 64)) magnitude = __int128{1} << 64;  // already out of range
    }
    const __int128 signedValue = negative ? -magnitude : magnitude;
    if (signedValue < std::numeric_limits<std::int64_t>::min() ||
        signedValue > std::numeric_limits<std::int64_t>::max())
        return false;
    value = static_cast<std::int64_t>(signedValue);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = quovan::fuzz::bytes(data, size);
    const std::int64_t parsed = quovan::parseUnread(text);
    std::int64_t expected = 0;
    const bool valid = strictValue(text, expected);
    FUZZ_CHECK(parsed == (valid ? expected : 0), "not the value of a strictly valid text, nor 0");

    const std::string title = quovan::unreadStatusTitle(parsed);
    const auto badge = quovan::unreadBadgeCount(parsed);
    FUZZ_CHECK(title.empty() == (parsed <= 0), "a title exactly for a positive count");
    FUZZ_CHECK(badge.has_value() == (parsed > 0), "a badge exactly for a positive count");
    if (badge)
        FUZZ_CHECK(title == " " + std::to_string(*badge), "title and badge show the same number");
    return 0;
}
