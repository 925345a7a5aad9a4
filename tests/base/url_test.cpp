/*
 * Checks how a URL is split into scheme, host and port, and which hub addresses the settings
 * accept. Both tests run tables of good and bad text, with a trace naming the row that failed.
 */
#include "base/url.h"

#include <gtest/gtest.h>

#include "base/settings.h"

namespace quovan {
namespace {

struct UrlCase {
    const char* text;
    const char* scheme;  // null: not a URL
    const char* host;    // null: no host
    int port;            // -1: none
};

TEST(Url, ReadsSchemeHostAndPort) {
    const UrlCase cases[] = {
        {"https://hub.example.com/inbox?x=1#top", "https", "hub.example.com", -1},
        {"https://user:pw@hub.example.com:8443/", "https", "hub.example.com", 8443},
        {"https://a@b@evil.example/", "https", "evil.example", -1},
        {"HTTPS://Hub.Example.com", "HTTPS", "Hub.Example.com", -1},
        {"http://[::1]:8080/x", "http", "::1", 8080},
        {"mailto:ann@example.com", "mailto", nullptr, -1},
        {"about:blank", "about", nullptr, -1},
        {"data:text/plain,hi", "data", nullptr, -1},
        {"file:///etc/passwd", "file", nullptr, -1},
        {"blob:https://hub.example.com/1234", "blob", nullptr, -1},
        {"quovan-x://open", "quovan-x", "open", -1},
        {"no-colon", nullptr, nullptr, -1},
        {"://missing-scheme", nullptr, nullptr, -1},
        {"1http://x", nullptr, nullptr, -1},
        {"https://host:99999/", nullptr, nullptr, -1},
        {"https://host:8a/", nullptr, nullptr, -1},
        {"https://ho st/", nullptr, nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = parseUrl(c.text);
        if (c.scheme == nullptr) {
            EXPECT_FALSE(url);
            continue;
        }
        // Stops the test here, since the lines below read through url.
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme, c.scheme);
        if (c.host == nullptr) {
            EXPECT_FALSE(url->host);
        } else {
            // The fallback matches no host in the table, so a missing host fails the comparison
            // instead of being read.
            EXPECT_EQ(url->host.value_or("<none>"), c.host);
        }
        EXPECT_EQ(url->port.value_or(-1), c.port);
    }
}

TEST(Settings, HubMustBeHttpsWithAHost) {
    std::string error;
    auto ok = makeSettings("https://hub.example.com/start", error);
    ASSERT_TRUE(ok);
    // The first entry is the host taken from the hub's address, without scheme or path.
    EXPECT_EQ(ok->INSIDE[0], "hub.example.com");
    EXPECT_EQ(ok->INSIDE[1], "accounts.google.com");
    EXPECT_EQ(ok->INSIDE[2], "accounts.youtube.com");
    EXPECT_EQ(ok->PANEL_WIDTH, 420);
    EXPECT_TRUE(ok->USER_AGENT.ends_with(" QuovanHubDesktop/1"));

    for (const char* bad : {"http://hub.example.com/", "https:///nohost", "hub.example.com", ""}) {
        SCOPED_TRACE(bad);
        // The string is shared by all rows; a message left from the row before would satisfy the
        // check below.
        error.clear();
        EXPECT_FALSE(makeSettings(bad, error));
        EXPECT_FALSE(error.empty());
    }
    // The test settings take plain http and a port on the loopback address, while makeSettings
    // refuses the http scheme.
    EXPECT_TRUE(makeTestSettings("http://127.0.0.1:8000/", error));
}

}  // namespace
}  // namespace quovan
