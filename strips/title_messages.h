#pragma once
// The drag areas a hub page declares in its title-bar message, read into the view's coordinates.

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/geometry.h"

namespace quovan {

// At most this many rectangles per list are looked at; the strips scan them on every hit test.
inline constexpr std::size_t kMaxTitleRects = 200;

struct TitleAreas {
    std::vector<platform::Rect> bars;   // where a press drags the window
    std::vector<platform::Rect> holes;  // controls inside the bars, which keep their presses
};

// The areas of a message body {width, height, bars: [{x, y, w, h}], holes: [...]}: the page's
// rectangles scaled from its width to the view's and laid against the view's bottom edge.
// Nothing when the body declares no usable page size.
std::optional<TitleAreas> readTitleMessage(const nlohmann::json& body, platform::Rect viewBounds);

}  // namespace quovan
