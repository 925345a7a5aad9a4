#pragma once
// Which variant of the desktop's style, light or dark, the app's windows and its page follow,
// decided from what the desktop says (the Settings portal, GNOME's own setting) and from a theme
// the user named for the toolkit.

#include <optional>

#include "platform/ui.h"

namespace quovan {

// What the app asks of the toolkit: dark, light, or none (the toolkit's own choice, as at start:
// a theme the user named, a desktop that states no preference).
std::optional<bool> prefersDarkStyle(const platform::AppearanceReport& report);

// Follows the reports and applies a new choice at once, only when it changes.
class AppearanceFollower : public platform::AppearanceObserver {
  public:
    explicit AppearanceFollower(platform::Application& application) : application_(application) {}
    void appearanceChanged(const platform::AppearanceReport& report) override;

  private:
    platform::Application& application_;
    std::optional<bool> applied_;  // none: the toolkit's own, as at start
};

}  // namespace quovan
