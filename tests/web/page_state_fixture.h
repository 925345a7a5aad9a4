#pragma once
// The page state as the tests see it: App and its page state against the recording platform,
// with the clock moved by hand, read through what the user sees (the notice, the status button)
// and what was asked of the page (its loads and the process each went to).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/shell/launched_app.h"
#include "web/page_state.h"

namespace quovan {
namespace fake {
// Where a failed expectation shows a load: found by argument-dependent lookup.
inline void PrintTo(const FakeWebView::Load& load, std::ostream* out) {
    *out << "{" << load.url << " in process " << load.process << "}";
}
}  // namespace fake

namespace testing {

using namespace std::chrono_literals;
using platform::CertificateFault;
using platform::LoadError;
using platform::LoadFailure;
using Condition = web::PageState::Condition;
using Load = fake::FakeWebView::Load;

inline const std::string kThread = "https://hub.example.com/inbox/thread/7";
inline const std::string kHub = "https://hub.example.com/inbox";
inline const std::string kUnreadScript = "document.documentElement.dataset.unread || '0'";

// The app's own page as the user sees it.
struct Notice {
    std::string title;
    std::string message;
    std::string button;
    std::optional<double> next;  // seconds to the next try, counted down on the page
    bool trying = false;
    bool operator==(const Notice&) const = default;
};

inline void PrintTo(const Notice& n, std::ostream* out) {
    *out << "{\"" << n.title << "\", \"" << n.message << "\", \"" << n.button
         << "\", next=" << (n.next ? std::to_string(*n.next) : "none") << ", trying=" << n.trying
         << "}";
}

// The one load since the last look: `url` (or "reload") in the page's process `process`.
inline std::vector<Load> one(const std::string& url, int process) {
    return {Load{url, process}};
}

class PageStateTest : public ::testing::Test {
  protected:
    PageStateTest() { clear(); }

    bool fail(const std::string& url, LoadError error,
              CertificateFault certificate = CertificateFault::unverified) {
        return launched.app->didFailNavigation(LoadFailure{url, error, certificate});
    }
    std::vector<std::string> commands() const { return launched.commands(); }
    // From here on: loads() answers only what is asked for after this.
    void clear() {
        launched.platform.recorder.clear();
        seenLoads_ = launched.web().loads.size();
    }
    // The loads asked for since the last clear(), each with the process it went to.
    std::vector<Load> loads() const {
        const auto& all = launched.platform.web->loads;
        return {all.begin() + std::ptrdiff_t(seenLoads_), all.end()};
    }
    std::optional<Notice> notice() {
        const auto& shown = launched.web().notice;
        if (!shown) return std::nullopt;
        return Notice{shown->title, shown->message, shown->buttonTitle, shown->nextTryInSeconds,
                      shown->trying};
    }
    fake::FakeStatusButton& status() { return *launched.platform.statusButton(); }
    Condition condition() {
        // Read through what the user sees: the notice and the status button agree.
        EXPECT_EQ(launched.web().notice.has_value(), !status().available);
        if (!launched.web().notice) return Condition::shown;
        const std::string& title = launched.web().notice->title;
        if (title == "The hub stopped") return Condition::stopped;
        if (title == "The hub is not responding") return Condition::notResponding;
        if (title == "Can\u2019t verify Quovan Hub") return Condition::untrusted;
        if (title == "Can\u2019t load Quovan Hub") return Condition::failed;
        return Condition::offline;
    }
    // One unread poll; answers whether it asked the page.
    bool poll() {
        clear();
        const auto& pending = launched.web().pending;
        const std::size_t before = pending.size();
        launched.platform.fireTimers();
        return pending.size() > before && pending.back().script == kUnreadScript;
    }

    LaunchedApp launched;

  private:
    std::size_t seenLoads_ = 0;
};

}  // namespace testing
}  // namespace quovan
