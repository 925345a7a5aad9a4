#pragma once
// The names the desktop knows the app by, for the core (the login entry, pinned launchers) and the
// backend (the application, the launcher entry, notifications) alike.

namespace quovan {

// The application id (a D-Bus name) and the desktop file that launchers, notification services
// and software centres know us by: one name, as GNOME Shell also finds the entry through the
// window's application id.
inline constexpr const char* kApplicationId = "app.quovan.Hub";
inline constexpr const char* kDesktopId = "app.quovan.Hub.desktop";

}  // namespace quovan
