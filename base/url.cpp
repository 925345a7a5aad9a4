/*
 * Reads an address from left to right: the scheme up to the first ":", then, if "//" follows, the
 * authority, which loses its user information before host and port are separated. A malformed
 * scheme, bracket or port rejects the whole text, while a missing host or port leaves just that
 * field absent. Nothing is lowercased or percent-decoded.
 */
#include "base/url.h"

#include <cctype>

namespace quovan {

namespace {

bool isSchemeChar(char c, bool first) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) return true;
    return !first && (std::isdigit(u) || c == '+' || c == '-' || c == '.');
}

}  // namespace

std::optional<Url> parseUrl(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeChar(text[i], i == 0)) return std::nullopt;
    }
    for (const char c : text) {
        // Controls and spaces never belong in a URL that the engine hands over.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
    }
    Url url;
    url.text = std::string(text);
    url.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    // "mailto:x" ends here, with a scheme but no host or port.
    if (!rest.starts_with("//")) return url;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // The user information ends at the last "@": "a@b@host" belongs to host.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view portText;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // "[::1]:8080" gives the host "::1" and the port 8080. Brackets are handled first because
        // the address has colons of its own.
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return std::nullopt;
            portText = after.substr(1);
        }
    } else if (const auto c = authority.rfind(':'); c != std::string_view::npos) {
        host = authority.substr(0, c);
        portText = authority.substr(c + 1);
    }
    // "host:" has an empty port text and leaves the port absent.
    if (!portText.empty()) {
        int port = 0;
        for (const char d : portText) {
            if (!std::isdigit(static_cast<unsigned char>(d))) return std::nullopt;
            port = port * 10 + (d - '0');
            // Checked after each digit, so a long run of digits cannot overflow `port`.
            if (port > 65535) return std::nullopt;
        }
        url.port = port;
    }
    if (!host.empty()) url.host = std::string(host);
    return url;
}

}  // namespace quovan
