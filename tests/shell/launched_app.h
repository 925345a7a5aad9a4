#pragma once
// An App launched against the recording fake, with the recorded launch calls cleared so that a
// test sees only what its own action does.

#include <functional>
#include <memory>
#include <string>

#include "platform/fake/fake_platform.h"
#include "shell/app.h"

namespace quovan::testing {

inline Settings hubSettings() {
    std::string error;
    return *makeSettings("https://hub.example.com/inbox", error);
}

inline constexpr platform::Rect kVisible1440{0, 80, 1440, 795};

struct LaunchedApp {
    Settings settings = hubSettings();
    fake::FakePlatform platform;
    std::unique_ptr<App> app;

    explicit LaunchedApp(bool clearCalls = true) : LaunchedApp(LaunchOptions{}, {}, clearCalls) {}

    // Launched with `options`, once `prepare` has set the platform up.
    LaunchedApp(LaunchOptions options, const std::function<void(fake::FakePlatform&)>& prepare,
                bool clearCalls = true) {
        platform.main = platform::Screen{{0, 0, 1440, 900}, kVisible1440};
        platform.windowScreen = platform.main;
        if (prepare) prepare(platform);
        app = std::make_unique<App>(settings, platform, std::move(options));
        app->applicationDidFinishLaunching();
        if (clearCalls) platform.recorder.clear();
    }

    // The hub's main frame declares drag areas, given in the web view's own points.
    void declareTitleAreas(const std::vector<platform::Rect>& bars,
                           const std::vector<platform::Rect>& holes = {}) {
        const platform::Rect bounds = platform.web->bounds();
        auto list = [](const std::vector<platform::Rect>& rects) {
            nlohmann::json out = nlohmann::json::array();
            for (const auto& r : rects)
                out.push_back({{"x", r.x}, {"y", r.y}, {"w", r.width}, {"h", r.height}});
            return out;
        };
        app->didReceiveScriptMessage(
            platform::ScriptMessage{"quovanTitlebar",
                                    platform::FrameInfo{true, *settings.HUB.host},
                                    {{"width", bounds.width},
                                     {"height", bounds.height},
                                     {"bars", list(bars)},
                                     {"holes", list(holes)}}});
    }

    fake::FakeWindow& window() { return *platform.window; }
    fake::FakeWebView& web() { return *platform.web; }
    std::vector<std::string> commands() const { return platform.recorder.commands(); }
    const std::vector<std::string>& calls() const { return platform.recorder.calls; }
};

}  // namespace quovan::testing
