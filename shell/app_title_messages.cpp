#include <cmath>

#include "shell/app.h"
#include "shell/contract.h"

namespace quovan {

namespace {

// At most this many rectangles per list are looked at; the strips scan them on every hit test.
constexpr std::size_t kMaxRects = 200;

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
    const std::size_t count = std::min(it->size(), kMaxRects);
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

void App::didReceiveScriptMessage(const platform::ScriptMessage& message) {
    if (message.name != contract::kTitlebarMessage) return;
    // A sender that could not be established is no better than a wrong one.
    if (!message.frame || !message.frame->isMainFrame) return;
    const auto& hubHost = settings_.HUB.host;
    if (!hubHost || !message.frame->originHost || *message.frame->originHost != *hubHost) return;
    const auto& body = message.body;
    if (!body.is_object()) return;
    const auto width = number(body, "width");
    const auto height = number(body, "height");
    if (!width || !height || !(*width > 0) || !(*height > 0)) return;
    if (!web) return;

    const auto bounds = web->bounds();
    const double scale = bounds.width / *width;
    const double offset = std::max(0.0, bounds.height - *height * scale);
    strips.bars = rects(body, "bars", scale, offset);
    strips.holes = rects(body, "holes", scale, offset);
}

}  // namespace quovan
