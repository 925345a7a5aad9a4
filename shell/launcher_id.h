#pragma once
// The ids the app's desktop entry had before (base/app_id.h: kDesktopId): a launcher the user
// pinned under a former id is carried over to the current one.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_id.h"

namespace quovan {

// Up to 0.1.0 the entry was named after the program.
inline constexpr std::array<std::string_view, 1> kFormerDesktopIds = {"quovan-hub.desktop"};

// The pinned launchers (desktop ids, in the desktop's order) with a former id of the app in the
// place of the first one, and no other id of the app left; nothing when no former id is there.
std::optional<std::vector<std::string>> renamedPins(const std::vector<std::string>& pins);

}  // namespace quovan
