// parseUrl against GLib's RFC 3986 reader. For every text GLib accepts, the app must read the same
// scheme and host, since every navigation decision rests on them:
//  - scheme: GLib lowercases it, the app keeps it as written; equal up to ASCII case;
//  - host: absent in the app exactly when GLib has none or an empty one; otherwise the app's host,
//    read by GLib on its own (so with GLib's decoding of escapes and IPv6 zones), is GLib's host;
//  - port: the same number, or none for both.
// GLib runs with G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS, the reading closest to the app's (host
// as written: no escapes undone beyond unreserved characters, no IDN). Two differences are by
// design and checked as such rather than skipped:
//  - the app refuses any text with a space or control character (GLib takes "h x" as a host);
//  - GLib reads an IPv6 zone up to the last "]" (RFC 6874 allows none in it), the app up to the
//    first: a GLib host with "]" in it has no reference reading;
//  - RFC 3986 allows no "@" in the user information; where there are several, GLib ends it at the
//    first and the app, like WebKit, at the last, so the reference host is GLib's reading of what
//    follows the last "@" of GLib's host.
#include <glib.h>

#include <algorithm>
#include <memory>
#include <string>

#include "base/url.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr auto kFlags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS);

struct UriFree {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriFree>;

UriPtr glibParse(const std::string& text) {
    return UriPtr(g_uri_parse(text.c_str(), kFlags, nullptr));
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    return text;
}

bool refusedByDesign(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = quovan::fuzz::bytes(data, size);
    const auto url = quovan::parseUrl(input);
    if (url) {
        FUZZ_CHECK(url->text == input, "the text is kept whole");
        FUZZ_CHECK(!url->scheme.empty(), "a scheme is never empty");
        FUZZ_CHECK(!url->host || !url->host->empty(), "a host is never empty");
        FUZZ_CHECK(!url->port || (*url->port >= 0 && *url->port <= 65535), "port in range");
    }

    // GLib reads C strings: a NUL would cut the text short, and so does "%00" in an IPv6 zone,
    // which GLib decodes (A://[:%25%00]0] gives the host ":%").
    if (input.find('\0') != std::string_view::npos) return 0;
    if (lower(std::string(input)).find("%00") != std::string::npos) return 0;
    const std::string text(input);
    const UriPtr uri = glibParse(text);
    if (!uri) return 0;
    const std::string scheme = g_uri_get_scheme(uri.get());

    // The host GLib reads, as GLib writes it.
    const char* glibHost = g_uri_get_host(uri.get());
    std::string expected = glibHost ? glibHost : "";
    // GLib takes an IPv6 zone up to the last "]", where RFC 6874 allows no "]" at all; the app,
    // like WebKit, ends the literal at the first. Such a host has no reference reading.
    if (expected.find(']') != std::string::npos) return 0;
    // An IPv6 literal (the only host with ":") may hold an "@" from its decoded zone; a raw "@"
    // in it means GLib ended the user information at the first of several "@", where the app,
    // like WebKit, takes the last: the literal then has no reference reading.
    const bool literal = expected.find(':') != std::string::npos;
    if (literal && expected.find('@') != std::string::npos) {
        const auto start = text.find("://");
        const std::string authority =
            start == std::string::npos
                ? ""
                : text.substr(start + 3, text.find_first_of("/?#", start + 3) - start - 3);
        if (std::count(authority.begin(), authority.end(), '@') > 1) return 0;
    }
    const auto at = literal ? std::string::npos : expected.rfind('@');
    if (at != std::string::npos) {
        // Several "@": the reference is GLib's reading of what follows the last one on its own.
        // Where GLib cannot read that as a host, there is no reference reading.
        const std::string after = expected.substr(at + 1);
        expected.clear();
        if (!after.empty()) {
            const UriPtr reread = glibParse(scheme + "://" + after + "/");
            if (!reread || !g_uri_get_host(reread.get())) return 0;
            expected = g_uri_get_host(reread.get());
        }
    }

    if (!url) {
        FUZZ_CHECK(refusedByDesign(input), "GLib reads a URL that the app refuses");
        return 0;
    }
    FUZZ_CHECK(lower(url->scheme) == scheme, "scheme differs from GLib's");
    FUZZ_CHECK(url->host.has_value() == !expected.empty(), "host present for one reader only");
    if (url->host) {
        // GLib gives an IPv6 literal without its brackets, as the app does: put them back.
        const bool literal = url->host->find(':') != std::string::npos;
        const std::string alone =
            scheme + "://" + (literal ? "[" + *url->host + "]" : *url->host) + "/";
        const UriPtr hostOnly = glibParse(alone);
        FUZZ_CHECK(hostOnly != nullptr, "GLib cannot read the app's host on its own");
        const char* normalised = g_uri_get_host(hostOnly.get());
        FUZZ_CHECK(normalised != nullptr && expected == normalised, "host differs from GLib's");
    }
    FUZZ_CHECK(url->port.value_or(-1) == g_uri_get_port(uri.get()), "port differs from GLib's");
    return 0;
}
