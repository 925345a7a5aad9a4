#include "platform/gtk/rules/wheel_steps.h"

#include <algorithm>
#include <cmath>

namespace quovan::gtk {

int WheelSteps::add(double delta) {
    if (!std::isfinite(delta) || delta == 0) return 0;
    if ((delta > 0) != (pending_ > 0)) pending_ = 0;
    pending_ += delta;
    const double whole = std::trunc(pending_);
    pending_ -= whole;
    // However far one event says the wheel went, a few steps already reach either end.
    return static_cast<int>(std::clamp(whole, -double(kMostSteps), double(kMostSteps)));
}

}  // namespace quovan::gtk
