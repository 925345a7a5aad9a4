#include "platform/gtk/rules/window_placement.h"

#include <algorithm>
#include <cmath>

#include "platform/gtk/rules/window_geometry.h"

namespace quovan::gtk {

namespace {

using platform::Rect;

// Room left for a window manager's border around the first window (borders are a few pixels).
constexpr double kBorderRoom = 16;
// Frames within a few pixels are the same (rounding, a window's 1 px edge).
constexpr double kSlack = 3;

double overlap(Rect a, Rect b) {
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return w > 0 && h > 0 ? w * h : 0;
}

double area(Rect r) {
    return std::max(0.0, r.width) * std::max(0.0, r.height);
}

bool near(double a, double b) {
    return std::abs(a - b) <= kSlack;
}

const platform::Screen* primaryOf(const ScreenLayout& layout) {
    if (layout.monitors.empty()) return nullptr;
    return &layout.monitors[layout.primary < layout.monitors.size() ? layout.primary : 0];
}

// At most the work area's size, centred in it.
Rect centredIn(platform::Size size, Rect area) {
    const double width = std::min(size.width, area.width);
    const double height = std::min(size.height, area.height);
    return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
}

// At most the work area's size, moved as little as it takes to lie wholly in it.
Rect broughtInto(Rect f, Rect area) {
    f.width = std::min(f.width, area.width);
    f.height = std::min(f.height, area.height);
    f.x = std::clamp(f.x, area.minX(), area.maxX() - f.width);
    f.y = std::clamp(f.y, area.minY(), area.maxY() - f.height);
    return f;
}

// Most of the window on the monitors, and most of its header bar in their work areas, where the
// user can reach it to move it.
bool reachable(Rect f, double header, const std::vector<platform::Screen>& monitors) {
    const Rect bar{f.x, f.y, f.width, std::min(header, f.height)};
    double onMonitors = 0, barInWork = 0;
    for (const auto& m : monitors) {
        onMonitors += overlap(f, m.frame);
        barInWork += overlap(bar, m.visibleFrame);
    }
    return onMonitors * 2 > area(f) && barInWork * 2 > area(bar);
}

// The narrow panel as versions that saved it left it: the panel's width at a work area's right
// edge, over its whole height. Or over the whole monitor: where X clients are told no work area
// (sway's XWayland) and on Wayland, the panel filled the monitor, bars included.
bool isPanel(Rect f, double panelWidth, const std::vector<platform::Screen>& monitors) {
    const auto spans = [&](Rect r) {
        return near(f.maxX(), r.maxX()) && near(f.y, r.y) && near(f.maxY(), r.maxY());
    };
    return near(f.width, panelWidth) &&
           std::any_of(monitors.begin(), monitors.end(), [&](const platform::Screen& m) {
               return spans(m.visibleFrame) || spans(m.frame);
           });
}

}  // namespace

std::optional<std::size_t> monitorHoldingMost(Rect frame,
                                              const std::vector<platform::Screen>& monitors) {
    std::optional<std::size_t> best;
    double most = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const double part = overlap(frame, monitors[i].frame);
        if (part > most) most = part, best = i;
    }
    return best;
}

Margins logicalMargins(Margins device, int scale) {
    const double s = scale > 1 ? scale : 1;
    return {device.left / s, device.right / s, device.top / s, device.bottom / s};
}

Rect visibleWithin(Rect outer, Margins m) {
    return {outer.x + m.left, outer.y + m.top, outer.width - m.left - m.right,
            outer.height - m.top - m.bottom};
}

Opening firstOpening(platform::Size page, double header, const ScreenLayout& layout) {
    Opening o;
    const platform::Screen* primary = primaryOf(layout);
    if (primary == nullptr) {
        o.frame = {0, 0, page.width, page.height + header};
        return o;
    }
    const Rect work = primary->visibleFrame;
    o.frame = firstWindowFrame(page, header, work);
    o.placed = layout.positionsKnown;
    // Where the page and a border would not fit, the visible frame holds the border too.
    o.exactly =
        page.width + kBorderRoom > work.width || page.height + header + kBorderRoom > work.height;
    return o;
}

Opening openingFor(const std::optional<SavedWindow>& saved, platform::Size page, double header,
                   double panelWidth, const ScreenLayout& layout) {
    const Opening first = firstOpening(page, header, layout);
    const platform::Screen* primary = primaryOf(layout);
    if (!saved || primary == nullptr) return first;
    const platform::Size size{saved->width, saved->height};
    Opening o;
    o.placed = layout.positionsKnown;
    o.exactly = true;
    o.maximized = saved->maximized;
    if (saved->hasPosition()) {
        const Rect f{*saved->x, *saved->y, size.width, size.height};
        if (isPanel(f, panelWidth, layout.monitors)) return first;
        if (layout.positionsKnown) {
            if (reachable(f, header, layout.monitors)) {
                o.frame = f;
            } else if (const auto most = monitorHoldingMost(f, layout.monitors)) {
                o.frame = broughtInto(f, layout.monitors[*most].visibleFrame);
            } else {
                o.frame = centredIn(size, primary->visibleFrame);
            }
            return o;
        }
    }
    o.frame = centredIn(size, primary->visibleFrame);
    return o;
}

FullWindow fullWindowOf(const WindowState& s) {
    if (s.beforePanel) return *s.beforePanel;
    if (s.maximized) return {s.lastNormal, true};
    if (s.iconified) return {s.lastNormal, false};
    if (!s.mapped) return {s.hiddenAt ? s.hiddenAt : s.lastNormal, false};
    return {s.visible ? s.visible : s.lastNormal, false};
}

std::optional<SavedWindow> windowToSave(const FullWindow& full, bool positionsKnown,
                                        const std::optional<SavedWindow>& before) {
    SavedWindow saved;
    saved.maximized = full.maximized;
    if (full.frame) {
        saved.width = full.frame->width;
        saved.height = full.frame->height;
        if (positionsKnown) saved.x = full.frame->x, saved.y = full.frame->y;
    } else if (before) {
        saved.width = before->width;
        saved.height = before->height;
        saved.x = before->x;
        saved.y = before->y;
    } else {
        return std::nullopt;
    }
    if (saved.width < 1 || saved.height < 1) return std::nullopt;
    return saved;
}

}  // namespace quovan::gtk
