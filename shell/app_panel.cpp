#include "shell/app.h"
#include "shell/contract.h"

namespace quovan {

void App::toggleCollapse() {
    std::optional<platform::Screen> screen = window->screen();
    if (!screen) screen = platform_.mainScreen();
    if (!screen) return;  // nowhere to put a panel: leave everything as it is

    const bool wasCollapsed = collapsed;
    collapsed = !wasCollapsed;
    if (wasCollapsed) {
        window->setLevel(platform::WindowLevel::normal);
        strips.zooms = true;
        if (fullFrame) window->setFrame(*fullFrame, true, true);
        collapseButton->setTitle(kCollapseTitle);
    } else {
        fullFrame = window->frame();
        const platform::Rect visible = screen->visibleFrame;
        const double width = settings_.PANEL_WIDTH;
        window->setFrame(
            platform::Rect{visible.maxX() - width, visible.minY(), width, visible.height}, true,
            true);
        window->setLevel(platform::WindowLevel::floating);
        strips.zooms = false;
        collapseButton->setTitle(kExpandTitle);
        web->evaluateJavaScript(std::string(contract::kCollapsedEventScript), nullptr);
    }
    window->makeKeyAndOrderFront();
}

}  // namespace quovan
