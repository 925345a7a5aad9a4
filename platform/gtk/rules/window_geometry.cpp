#include "platform/gtk/rules/window_geometry.h"

#include <algorithm>
#include <cmath>

namespace quovan::gtk {

platform::Rect firstWindowFrame(platform::Size content, double header, platform::Rect area) {
    const double width = std::min(content.width, area.width);
    const double height = std::min(content.height + header, area.height);
    return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
}

namespace {

// Half a point either way still counts as touching: frames come from sums of doubles.
bool near(double a, double b) {
    return std::abs(a - b) < 0.5;
}

int whole(double v) {
    return static_cast<int>(std::lround(std::max(0.0, v)));
}

}  // namespace

LayerPlacement layerPlacementFor(platform::Rect frame, platform::Rect area) {
    LayerPlacement p;
    p.left = near(frame.minX(), area.minX());
    p.right = near(frame.maxX(), area.maxX());
    p.top = near(frame.minY(), area.minY());
    p.bottom = near(frame.maxY(), area.maxY());
    // A frame touching neither side is held by its left (top) margin.
    if (!p.left && !p.right) {
        p.left = true;
        p.marginLeft = whole(frame.minX() - area.minX());
    }
    if (!p.top && !p.bottom) {
        p.top = true;
        p.marginTop = whole(frame.minY() - area.minY());
    }
    p.width = p.left && p.right ? 0 : whole(frame.width);
    p.height = p.top && p.bottom ? 0 : whole(frame.height);
    return p;
}

}  // namespace quovan::gtk
