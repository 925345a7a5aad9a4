#include "strips/title_messages.h"

#include <algorithm>
#include <cmath>

namespace quovan {

namespace {

std::optional<double> number(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::vector<platform::Rect> rects(const nlohmann::json& body, const char* key, double scale,
                                  double offset) {
    std::vector<platform::Rect> out;
    const auto it = body.find(key);
    if (it == body.end() || !it->is_array()) return out;
    for (const auto& element : *it) {
        // One element that is not an object voids the whole list.
        if (!element.is_object()) return out;
    }
    const std::size_t count = std::min(it->size(), kMaxTitleRects);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& element = (*it)[i];
        const auto x = number(element, "x");
        const auto y = number(element, "y");
        const auto w = number(element, "w");
        const auto h = number(element, "h");
        if (!x || !y || !w || !h) continue;
        const platform::Rect rect{*x * scale, *y * scale + offset, *w * scale, *h * scale};
        // Past the range of a double once scaled (a tiny page, a huge rectangle): no place in
        // the view, and the hit test would compare against infinities or NaN.
        if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.maxX()) ||
            !std::isfinite(rect.maxY()))
            continue;
        out.push_back(rect);
    }
    return out;
}

}  // namespace

std::optional<TitleAreas> readTitleMessage(const nlohmann::json& body, platform::Rect viewBounds) {
    if (!body.is_object()) return std::nullopt;
    const auto width = number(body, "width");
    const auto height = number(body, "height");
    if (!width || !height || !(*width > 0) || !(*height > 0)) return std::nullopt;
    const double scale = viewBounds.width / *width;
    const double offset = std::max(0.0, viewBounds.height - *height * scale);
    return TitleAreas{rects(body, "bars", scale, offset), rects(body, "holes", scale, offset)};
}

}  // namespace quovan
