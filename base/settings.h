#pragma once
// The process-wide settings. They are built in: the start address comes from the build, the rest
// are fixed here. Set once at start and only read afterwards.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"

namespace quovan {

inline constexpr std::string_view USER_AGENT =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/18.0 Safari/605.1.15 QuovanHubDesktop/1";
inline constexpr double PANEL_WIDTH = 420;
inline constexpr std::string_view GOOGLE_ACCOUNTS_HOST = "accounts.google.com";
inline constexpr std::string_view YOUTUBE_ACCOUNTS_HOST = "accounts.youtube.com";

struct Settings {
    Url HUB;
    std::string USER_AGENT;
    std::array<std::string, 3> INSIDE;  // the hub's host, then the two account hosts
    double PANEL_WIDTH = 0;

    bool isInside(std::string_view host) const {
        for (const auto& h : INSIDE) {
            if (h == host) return true;
        }
        return false;
    }
};

// Builds the settings around a start address. The address must be an https URL with a host;
// otherwise nothing is answered and `error` says why.
std::optional<Settings> makeSettings(std::string_view hubText, std::string& error);

// Like makeSettings, but also lets plain http through: for the local test hub only.
std::optional<Settings> makeTestSettings(std::string_view hubText, std::string& error);

}  // namespace quovan
