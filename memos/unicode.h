#pragma once
// The few Unicode operations the memo tools need, on UTF-8 text held in std::string.

#include <cstddef>
#include <string>
#include <string_view>

namespace quovan {

// Decodes bytes as UTF-8: every maximal invalid subsequence becomes U+FFFD, so it never fails.
std::string decodeUtf8(std::string_view bytes);

// Canonical composition (NFC) of valid UTF-8 text; ASCII comes back as it is.
std::string nfc(std::string_view text);

// The first `count` extended grapheme clusters of valid UTF-8 text (all of it when shorter).
std::string_view graphemeHead(std::string_view text, std::size_t count);

}  // namespace quovan
