#include "shell/app.h"
#include "web/policy.h"

namespace quovan {

platform::NavigationActionPolicy App::decidePolicyForNavigationAction(
    const platform::NavigationAction& action) {
    const auto decision = web::decideNavigationAction(action, settings_);
    if (decision.handToSystem) platform_.openUrl(*decision.handToSystem);
    return decision.policy;
}

platform::NavigationResponsePolicy App::decidePolicyForNavigationResponse(
    const platform::NavigationResponse& response) {
    return web::decideNavigationResponse(response);
}

void App::didCommitNavigation() {
    // No drag area of the previous page may outlive it; the new page reports its own.
    strips_.bars.clear();
    strips_.holes.clear();
    // A page came: whatever kept the hub away is over.
    pageState_.loadCommitted();
}

void App::createWebView(const platform::NavigationAction& action) {
    const auto decision = web::decideNewWindow(action, settings_);
    switch (decision.kind) {
        case web::NewWindowDecision::Kind::nothing:
            break;
        case web::NewWindowDecision::Kind::loadHere:
            if (web_) web_->loadActionRequest(action);
            break;
        case web::NewWindowDecision::Kind::handToSystem:
            platform_.openUrl(decision.url);
            break;
    }
}

}  // namespace quovan
