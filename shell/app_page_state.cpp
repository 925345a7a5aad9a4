// What the window shows while the hub cannot be shown: the page's process ended, a load failed,
// the page stopped answering. The decisions are web::PageState's.

#include "shell/app.h"

namespace quovan {

void App::webContentProcessDidTerminate(platform::WebContentProcessTermination) {
    // A crash and the memory limit alike leave a blank view: the hub is loaded again, as at
    // launch, unless the guard says the page keeps taking its process down. Then the window says
    // the hub stopped, and tries once more a minute later.
    if (web_) pageState_.processTerminated();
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
