/*
 * Switches one window between its full form and a floating panel along the screen's right edge.
 * Both directions set collapsed_ first, because showZoom picks the zoom level by it, and
 * collapsing stores the frame that expanding later restores.
 */
#include "base/contract.h"
#include "shell/app.h"

namespace quovan {

void App::toggleCollapse() {
    toggleCollapse(platform::Activation{});
}

void App::toggleCollapse(const platform::Activation& activation) {
    std::optional<platform::Screen> screen = window_->screen();
    if (!screen) screen = platform_.mainScreen();
    if (!screen) return;  // nowhere to put a panel: leave everything as it is

    if (collapsed_) {
        expandPanel();
    } else {
        collapseToPanel(*screen);
    }
    window_->makeKeyAndOrderFront(activation);
}

void App::expandPanel() {
    collapsed_ = false;
    window_->setRole(platform::WindowRole::full);
    window_->setLevel(platform::WindowLevel::normal);
    strips_.zooms = true;
    if (fullFrame_) window_->setFrame(*fullFrame_, true, true);
    showZoom();  // the window's own level again
    collapseButton_->setTitle(kCollapseTitle);
}

void App::collapseToPanel(const platform::Screen& screen) {
    collapsed_ = true;
    // Must be read before setFrame below, or expanding would bring back the panel's own size.
    fullFrame_ = window_->frame();
    window_->setRole(platform::WindowRole::panel);
    const platform::Rect visible = screen.visibleFrame;
    const double width = settings_.PANEL_WIDTH;
    // With a visible area from x 0 to 1920 and a width of 400, the panel starts at 1520 and takes
    // the full visible height.
    window_->setFrame(platform::Rect{visible.maxX() - width, visible.minY(), width, visible.height},
                      true, true);
    window_->setLevel(platform::WindowLevel::floating);
    strips_.zooms = false;
    showZoom();  // the panel's level, before the page hears of the panel
    collapseButton_->setTitle(kExpandTitle);
    web_->evaluateJavaScript(std::string(contract::kCollapsedEventScript), nullptr);
}

}  // namespace quovan
