#include "shell/appearance.h"

namespace quovan {

namespace {

constexpr unsigned kPortalPrefersDark = 1;
constexpr unsigned kPortalPrefersLight = 2;

std::optional<bool> fromPortal(unsigned scheme) {
    if (scheme == kPortalPrefersDark) return true;
    if (scheme == kPortalPrefersLight) return false;
    return std::nullopt;  // no preference, or a value newer than this app
}

std::optional<bool> fromGnome(const std::string& scheme) {
    if (scheme == "prefer-dark") return true;
    if (scheme == "prefer-light") return false;
    return std::nullopt;
}

}  // namespace

std::optional<bool> prefersDarkStyle(const platform::AppearanceReport& report) {
    // A theme named by hand is the user's word for this app: it beats the desktop's.
    if (report.userTheme) return std::nullopt;
    // The portal speaks for every desktop (GNOME's own setting included, on GNOME), so its answer
    // wins. Until it has answered, GNOME's setting stands in: where both exist they agree, and the
    // window need not show the light style first.
    if (report.portalColorScheme) return fromPortal(*report.portalColorScheme);
    if (report.gnomeColorScheme) return fromGnome(*report.gnomeColorScheme);
    return std::nullopt;
}

void AppearanceFollower::appearanceChanged(const platform::AppearanceReport& report) {
    const auto dark = prefersDarkStyle(report);
    if (dark == applied_) return;
    applied_ = dark;
    application_.setPrefersDarkStyle(dark);
}

}  // namespace quovan
