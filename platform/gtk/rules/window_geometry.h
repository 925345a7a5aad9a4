#pragma once
// How the window's frames are carried out on a Linux desktop: plain functions without GUI types,
// so that they can be tested without a display. A frame here is always what the user sees: the
// header bar and the page, never GTK's invisible shadow margins around them.

#include "platform/geometry.h"

namespace quovan::gtk {

// The first window's frame: `content` below a header bar of `header` points where that fits the
// work area, otherwise the largest that fits; centred in the work area.
platform::Rect firstWindowFrame(platform::Size content, double header, platform::Rect workArea);

// A frame as a layer surface (an edge panel of wlroots or KDE): the edges of the screen's area it
// touches become anchors; an edge it leaves becomes a margin. A width or height spanning the whole
// area is left to the compositor (0), which then fits the surface to the area its bars leave free.
struct LayerPlacement {
    bool left = false, right = false, top = false, bottom = false;
    int marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
    int width = 0, height = 0;
    friend bool operator==(const LayerPlacement&, const LayerPlacement&) = default;
};
LayerPlacement layerPlacementFor(platform::Rect frame, platform::Rect area);

}  // namespace quovan::gtk
