/*
 * Checks a start address and builds the settings around it, with one flag deciding whether plain
 * http passes. Parsing, scheme and host are checked in that order; the first failure fills `error`
 * and ends the build, and success leaves `error` untouched.
 */
#include "base/settings.h"

namespace quovan {

namespace {

std::optional<Settings> build(std::string_view hubText, bool allowHttp, std::string& error) {
    auto hub = parseUrl(hubText);
    if (!hub) {
        error = "the hub address \"" + std::string(hubText) + "\" is not a URL";
        return std::nullopt;
    }
    if (hub->scheme != "https" && !(allowHttp && hub->scheme == "http")) {
        error = "the hub address \"" + std::string(hubText) + "\" is not an https URL";
        return std::nullopt;
    }
    if (!hub->host) {
        error = "the hub address \"" + std::string(hubText) + "\" has no host";
        return std::nullopt;
    }
    Settings s;
    // Copies the host before `hub` is moved from below.
    s.INSIDE = {*hub->host, std::string(GOOGLE_ACCOUNTS_HOST), std::string(YOUTUBE_ACCOUNTS_HOST)};
    s.HUB = std::move(*hub);
    s.USER_AGENT = std::string(USER_AGENT);
    s.PANEL_WIDTH = PANEL_WIDTH;
    return s;
}

}  // namespace

std::optional<Settings> makeSettings(std::string_view hubText, std::string& error) {
    return build(hubText, false, error);
}

std::optional<Settings> makeTestSettings(std::string_view hubText, std::string& error) {
    return build(hubText, true, error);
}

}  // namespace quovan
