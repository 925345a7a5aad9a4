#include "web/recovery.h"

#include "shell/app.h"

namespace quovan {

namespace web {

bool ReloadGuard::allow(Clock::time_point now) {
    while (!reloads_.empty() && now - reloads_.front() >= kWindow) reloads_.pop_front();
    if (reloads_.size() >= std::size_t(kLimit)) return false;
    reloads_.push_back(now);
    return true;
}

}  // namespace web

void App::webContentProcessDidTerminate(platform::WebContentProcessTermination) {
    // A crash and the memory limit alike leave a blank view: the hub is loaded again, as at
    // launch, unless the guard says the page keeps taking its process down. Then the window says
    // the hub stopped, and tries once more a minute later.
    if (web) pageState_.processTerminated();
}

bool App::didFailNavigation(const platform::LoadFailure& failure) {
    return pageState_.loadFailed(failure);
}

void App::webContentProcessResponsivenessChanged(bool responsive) {
    pageState_.responsivenessChanged(responsive);
}

void App::pageWaitsOnDialog() {
    pageState_.dialogOpened();
}

}  // namespace quovan
