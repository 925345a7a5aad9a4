#include "shell/app.h"

namespace quovan {

void App::zoomIn() {
    changeZoom(zoom::Change::in);
}

void App::zoomOut() {
    changeZoom(zoom::Change::out);
}

void App::actualSize() {
    changeZoom(zoom::Change::actualSize);
}

void App::zoomWithPointer(platform::ZoomDirection direction) {
    changeZoom(direction == platform::ZoomDirection::in ? zoom::Change::in : zoom::Change::out);
}

// The window and the panel each keep their own level: what the panel's narrow page needs is not
// what the full window's does.
void App::changeZoom(zoom::Change change) {
    double& level = zoom::levelFor(preferences_.zoom, collapsed_);
    const double next = zoom::changed(level, change);
    if (next == level) return;
    level = next;
    showZoom();
    keepPreferences();
}

void App::showZoom() {
    const double level = zoom::levelFor(preferences_.zoom, collapsed_);
    if (level == shownZoom_) return;
    shownZoom_ = level;
    web_->setZoomLevel(level);
}

void App::keepPreferences() {
    // A file that cannot be written costs only the next run's choice: this run keeps it anyway.
    if (options_.preferencesFile) storePreferences(*options_.preferencesFile, preferences_);
}

}  // namespace quovan
