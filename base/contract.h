#pragma once
// Names and texts that the hub's pages rely on, and that the desktop face relies on from them.

#include <string_view>

namespace quovan::contract {

inline constexpr std::string_view kTitlebarMessage = "quovanTitlebar";
inline constexpr std::string_view kCollapsedEventScript =
    "window.dispatchEvent(new CustomEvent('quovan:desktop-collapsed'))";
inline constexpr std::string_view kUnreadScript = "document.documentElement.dataset.unread || '0'";
inline constexpr std::string_view kWindowTitle = "Quovan Hub";
inline constexpr std::string_view kFrameAutosaveName = "QuovanHubWindow";

}  // namespace quovan::contract
