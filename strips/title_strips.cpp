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
bool TitleStrips::hitTest(platform::Point) const {
    return false;
}
void TitleStrips::mouseDown(const platform::PressEvent&) {}

void titleAction(platform::Window&, const platform::Platform&) {}

}  // namespace quovan
