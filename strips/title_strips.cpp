#include "strips/title_strips.h"

namespace quovan {

TitleStrips::TitleStrips(const platform::Platform& platform) : platform_(platform) {}

void TitleStrips::didMoveToSuperview(bool hasSuperview, platform::Window* window) {
    hasSuperview_ = hasSuperview;
    window_ = window;
}

void TitleStrips::setFrame(platform::Rect frame) {
    frame_ = frame;
}

// Runs for every pointer event over the page: a plain scan that allocates nothing.
bool TitleStrips::hitTest(platform::Point pointInSuperview) const {
    if (!hasSuperview_) return false;
    const platform::Point p{pointInSuperview.x - frame_.x, pointInSuperview.y - frame_.y};
    bool inBar = false;
    for (const auto& bar : bars) {
        if (bar.contains(p)) {
            inBar = true;
            break;
        }
    }
    if (!inBar) return false;
    for (const auto& hole : holes) {
        if (hole.contains(p)) return false;
    }
    return true;
}

void TitleStrips::mouseDown(const platform::PressEvent& event) {
    if (window_ == nullptr) return;
    if (event.clickCount == 2) {
        // The first click of the pair already started a drag; the second is the title-bar action.
        if (zooms) titleAction(*window_, platform_);
        return;
    }
    window_->performWindowDrag(event);
}

void titleAction(platform::Window& window, const platform::Platform& platform) {
    const std::optional<std::string> choice =
        platform.userDefaultString("AppleActionOnDoubleClick");
    if (choice == "None") return;
    if (choice == "Minimize") {
        window.performMiniaturize();
    } else if (choice == "Fill" && window.respondsToZoomFill()) {
        window.performZoomFill();
    } else {
        window.performZoom();
    }
}

}  // namespace quovan
