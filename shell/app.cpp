#include "shell/app.h"

namespace quovan {

App::App(const Settings& settings, platform::Platform& platform)
    : strips(platform),
      settings_(settings),
      platform_(platform),
      self_(std::make_shared<App*>(this)) {}

App::~App() = default;

void App::applicationDidFinishLaunching() {}
bool App::applicationShouldHandleReopen(bool) {
    return true;
}
void App::reloadPage() {}
void App::goBack() {}
void App::statusClicked() {}

}  // namespace quovan
