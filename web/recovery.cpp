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
    // launch, unless the guard says the page keeps taking its process down.
    if (!web || !reloadGuard_.allow(platform_.now())) return;
    web->loadRequest(platform::UrlRequest{settings_.HUB.text, 0, 60});
}

}  // namespace quovan
