#pragma once
// The fixture of the web content's end-to-end tests: the real app under X against the local test
// hub, which answers as 127.0.0.1 (the hub's host) and as localhost (another host). Clicks and
// keys come from xdotool; what the pages saw comes back through the hub's log.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

#include "desktop/desktop_support.h"
#include "desktop/notification_stand_in.h"
#include "support/process.h"

namespace quovan {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::desktop::NotificationService;

// The waits here allow 15 seconds unless told otherwise.
inline bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout = 15s) {
    return test::desktop::waitUntil(ready, timeout);
}

inline std::vector<std::string> lines(const fs::path& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

inline test::Outcome xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), {"30", "xdotool"});
    return test::run("/usr/bin/timeout", args);
}

class WebE2eTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs X (scripts/with-display.sh)";
        turn_.emplace();
        home_ = dir_.path() / "home";
        downloads_ = home_ / "Downloads";
        fs::create_directories(home_ / "config");
        fs::create_directories(downloads_);
        test::writeFile(home_ / "config" / "user-dirs.dirs",
                        "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
        hub_.emplace(dir_.path());
    }

    // Ended as a user's session would end it, not killed.
    void TearDown() override {
        if (app_) app_->stop(SIGTERM, 5s);
    }

    std::string hubUrl(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(hub_->port()) + path;
    }

    // Starts the app on `path` of the hub and waits for its window.
    void launch(const std::string& path, const std::map<std::string, std::string>& overrides = {}) {
        auto environment = test::desktop::appEnvironment(home_, hubUrl(path));
        environment["QUOVAN_TEST_MOCK_CAPTURE"] = "1";  // a camera to ask for
        for (const auto& [name, value] : overrides) environment[name] = value;
        app_.emplace(QUOVAN_TEST_EXE, std::vector<std::string>{}, environment,
                     dir_.path() / "app.out");
        // Searched again until found: a window of an earlier test that goes away during a
        // search makes xdotool fail.
        test::Outcome found;
        const bool shown = waitUntil(
            [&] {
                found = xdotool({"search", "--onlyvisible", "--name", "^Quovan Hub$"});
                return found.status == 0 && !found.out.empty();
            },
            30s);
        ASSERT_TRUE(shown) << test::readFile(dir_.path() / "app.out");
        window_ = found.out.substr(0, found.out.find('\n'));
    }

    // Starts the app on `path`, waits for the page to report `loaded`, then clicks its middle.
    void launchAndClick(const std::string& path, const std::string& loaded) {
        ASSERT_NO_FATAL_FAILURE(launch(path));
        ASSERT_TRUE(waitFor(loaded));
        clickMiddle();
    }

    void clickMiddle() { clickAt(640, 420); }

    // A click at (x, y) of the window.
    void clickAt(int x, int y) {
        ASSERT_EQ(xdotool({"mousemove", "--window", window_, std::to_string(x), std::to_string(y),
                           "click", "1"})
                      .status,
                  0);
    }

    // The app's windows on screen: the main window, and a dialog while one asks.
    int visibleWindows() const {
        const auto found =
            xdotool({"search", "--onlyvisible", "--pid", std::to_string(app_->pid())}).out;
        return int(std::count(found.begin(), found.end(), '\n'));
    }

    void key(const std::string& name) { ASSERT_EQ(xdotool({"key", name}).status, 0); }

    bool saw(const std::string& event) const { return hub_->eventCount(event) > 0; }
    // Every event the pages reported, one a line, for a failure's message.
    std::string events() const {
        std::string out;
        for (const auto& record : hub_->records()) {
            if (record.value("kind", "") == "event") out += record.value("event", "") + "\n";
        }
        return out;
    }
    bool waitFor(const std::string& event) {
        return waitUntil([&] { return saw(event); });
    }

    // Saves the whole screen as `name`.png and counts the pixels (RGB) that `match` takes.
    int screenPixels(const std::string& name,
                     const std::function<bool(const std::uint8_t*)>& match) const {
        const fs::path shot = dir_.path() / (name + ".png");
        test::run("/usr/bin/import", {"-window", "root", shot.string()});
        const auto image = test::desktop::readImage(shot);
        int count = 0;
        for (int y = 0; image && y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                if (match(image->at(x, y))) ++count;
            }
        }
        return count;
    }

    fs::path openLog() const { return home_ / "opened.txt"; }
    std::vector<std::string> opened() const { return lines(openLog()); }

    // Desktop tests share one display and session bus: they take turns.
    std::optional<test::desktop::DisplayTurn> turn_;
    test::TempDir dir_;
    fs::path home_;
    fs::path downloads_;
    std::optional<test::desktop::Hub> hub_;
    std::optional<test::desktop::Background> app_;
    std::string window_;
};

}  // namespace quovan
