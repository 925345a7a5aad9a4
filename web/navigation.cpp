/*
 * Allows each navigation action and response without looking at it, and does nothing on a commit
 * or a request for a new web view.
 */
#include "shell/app.h"

namespace quovan {

platform::NavigationActionPolicy App::decidePolicyForNavigationAction(
    const platform::NavigationAction&) {
    return platform::NavigationActionPolicy::allow;
}
platform::NavigationResponsePolicy App::decidePolicyForNavigationResponse(
    const platform::NavigationResponse&) {
    return platform::NavigationResponsePolicy::allow;
}
void App::didCommitNavigation() {}
void App::createWebView(const platform::NavigationAction&) {}

}  // namespace quovan
