// Out of sight: closing the window, starting at login, and the status area coming and going.

#include <filesystem>
#include <utility>

#include "shell/app.h"
#include "shell/autostart.h"

namespace quovan {

namespace {

// How long a start at login waits to learn whether a status area shows the item. The platform
// answers within a round trip on the session bus; past this the app starts minimized.
constexpr double kStatusAreaWait = 3;

}  // namespace

void App::windowShouldClose() {
    goOutOfSight(outOfSightFor(itemShown_, collapsed_));
}

void App::goOutOfSight(OutOfSight how) {
    hidden_ = how == OutOfSight::hide;
    switch (how) {
        case OutOfSight::hide:
            window_->orderOut();
            break;
        case OutOfSight::expandThenMinimize:
            expandPanel();
            window_->performMiniaturize();
            break;
        case OutOfSight::minimize:
            window_->performMiniaturize();
            break;
    }
}

void App::statusHostsChanged(bool shown) {
    itemShown_ = shown;
    if (startPending_) {
        startOutOfSight(startShowFor(true, itemShown_));
        return;
    }
    // The status area went while the window was hidden: nothing would show the app any more.
    // Once it went, the window is no longer one the app hid, whether it is in sight or not.
    if (!shown && std::exchange(hidden_, false) && !window_->isVisible()) {
        goOutOfSight(outOfSightFor(shown, collapsed_));
    }
}

void App::startOutOfSight(StartShow how) {
    switch (how) {
        case StartShow::front:
            break;
        case StartShow::waiting:
            startPending_ = true;
            startLimit_ =
                platform_.scheduleTimer(kStatusAreaWait, [self = std::weak_ptr<App*>(self_)] {
                    if (auto app = self.lock()) (*app)->finishStartWithoutHosts();
                });
            break;
        case StartShow::hidden:
            // Never shown: the status item brings it up the first time. Told it is out of sight,
            // the window knows its first showing comes after the page has loaded out of sight.
            startPending_ = false;
            startLimit_.reset();
            hidden_ = true;
            window_->orderOut();
            break;
        case StartShow::minimized:
            startPending_ = false;
            startLimit_.reset();
            window_->performMiniaturize();
            break;
    }
}

void App::finishStartWithoutHosts() {
    if (startPending_) startOutOfSight(StartShow::minimized);
}

std::optional<std::string> App::loginEntryPath() const {
    const auto folder = platform_.configDirectory();
    if (!folder || folder->empty()) return std::nullopt;
    return autostart::entryPath(*folder);
}

void App::mendLoginEntry() {
    const auto path = loginEntryPath();
    if (!path || !std::filesystem::exists(*path)) return;
    if (const auto running = platform_.executablePath()) {
        autostart::mend(*path, *running, autostart::systemProgramFiles());
    }
}

void App::toggleStartAtLogin() {
    const auto path = loginEntryPath();
    if (!path) return;
    if (autostart::isEnabled(*path)) {
        autostart::remove(*path);
    } else if (const auto running = platform_.executablePath()) {
        // The program's file may have been replaced under the running app (an upgrade).
        const auto program = autostart::loginProgram(*running, autostart::systemProgramFiles());
        const auto text = program ? autostart::entryText(*program) : std::nullopt;
        if (text) autostart::write(*path, *text);
    }
    // The check mark says what the file now says, whatever failed on the way.
    platform_.application().setMenuItemState(kStartAtLoginAction, autostart::isEnabled(*path));
}

}  // namespace quovan
