#pragma once
// How large the hub's page is drawn: Zoom In, Zoom Out and Actual Size step through the levels
// browsers offer, and the full window and the narrow panel each keep a level of their own.
// Plain functions, tested as tables.

#include <array>

namespace quovan::zoom {

// 1: the page as it asks to be drawn.
inline constexpr double kActualSize = 1.0;
// The levels Zoom In and Zoom Out go through, smallest first; the first and the last bound every
// level.
inline constexpr std::array<double, 14> kSteps = {0.3, 0.5,  0.67, 0.8, 0.9, 1.0, 1.1,
                                                  1.2, 1.33, 1.5,  1.7, 2.0, 2.4, 3.0};

enum class Change { in, out, actualSize };

// The level after `change`: the next step above or below (a level between steps goes to the
// nearest step that way), or actual size. At the end of the range the level stays.
double changed(double level, Change change);

// A level read back from outside (a kept file): within the range, or actual size for what is no
// level at all (not a finite number above 0).
double clamped(double level);

// The levels of the two shapes of the window.
struct Levels {
    double window = kActualSize;  // the full window
    double panel = kActualSize;   // the narrow panel
    friend bool operator==(const Levels&, const Levels&) = default;
};

// The level that applies while the window is the panel (`collapsed`) or the full window.
inline double levelFor(const Levels& levels, bool collapsed) {
    return collapsed ? levels.panel : levels.window;
}
inline double& levelFor(Levels& levels, bool collapsed) {
    return collapsed ? levels.panel : levels.window;
}

}  // namespace quovan::zoom
