#pragma once
// The transparent view over the web view that turns the page's title-bar areas into window-drag
// areas. It draws nothing; it only answers hit tests and presses.

#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/ui.h"

namespace quovan {

class TitleStrips : public platform::Overlay {
  public:
    explicit TitleStrips(const platform::Platform& platform);

    std::vector<platform::Rect> bars;   // a press here drags the window...
    std::vector<platform::Rect> holes;  // ...unless it is also in one of these
    bool zooms = true;                  // a double-click on a bar performs the title-bar action

    bool isFlipped() const { return true; }
    bool acceptsFirstMouse() const { return true; }
    platform::Rect frame() const { return frame_; }

    void didMoveToSuperview(bool hasSuperview, platform::Window* window) override;
    void setFrame(platform::Rect frame) override;
    bool hitTest(platform::Point pointInSuperview) const override;
    void mouseDown(const platform::PressEvent& event) override;

  private:
    const platform::Platform& platform_;
    platform::Rect frame_;
    bool hasSuperview_ = false;
    platform::Window* window_ = nullptr;
};

// Performs the desktop's title-bar double-click action on `window`, as the user chose it.
void titleAction(platform::Window& window, const platform::Platform& platform);

}  // namespace quovan
