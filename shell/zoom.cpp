#include "shell/zoom.h"

#include <cmath>

namespace quovan::zoom {

namespace {

// Levels closer than this are one level: a kept 1.1 is the step 1.1, however it was rounded.
constexpr double kSame = 1e-3;

}  // namespace

double changed(double level, Change change) {
    switch (change) {
        case Change::actualSize:
            return kActualSize;
        case Change::in:
            for (const double step : kSteps) {
                if (step > level + kSame) return step;
            }
            return level;
        case Change::out:
            for (auto step = kSteps.rbegin(); step != kSteps.rend(); ++step) {
                if (*step < level - kSame) return *step;
            }
            return level;
    }
    return level;
}

double clamped(double level) {
    if (!std::isfinite(level) || level <= 0) return kActualSize;
    if (level < kSteps.front()) return kSteps.front();
    if (level > kSteps.back()) return kSteps.back();
    return level;
}

}  // namespace quovan::zoom
