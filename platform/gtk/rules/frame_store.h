#pragma once
// The window's frame saved by name in a small key file in the state folder, like the platform's
// frame autosave: the group "[QuovanHubWindow]" with x, y, width, height and maximized.

#include <optional>
#include <string>

namespace quovan::gtk {

// What is remembered of the window between runs: the visible window (header bar and page). Where
// the desktop does not tell positions (Wayland), `x` and `y` are absent: a made-up position is
// never stored. For a maximized window, the size is the one it returns to.
struct SavedWindow {
    std::optional<double> x, y;
    double width = 0, height = 0;
    bool maximized = false;
    bool hasPosition() const { return x.has_value() && y.has_value(); }
    friend bool operator==(const SavedWindow&, const SavedWindow&) = default;
};

// Nothing when the file, the group or a usable size is missing.
std::optional<SavedWindow> loadWindow(const std::string& file, const std::string& name);
// Keeps the other groups; creates the folder if needed. Failures are ignored (the window is
// simply not remembered).
void storeWindow(const std::string& file, const std::string& name, const SavedWindow& saved);

}  // namespace quovan::gtk
