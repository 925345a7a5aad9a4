#pragma once
// Bringing the page back when its web content process ends on its own.

#include <chrono>
#include <deque>

namespace quovan::web {

// At most kLimit reloads within any kWindow: a page that takes its process down again as soon as
// it loads would otherwise be reloaded for ever. The window slides, so once a minute has passed
// since the oldest reload counted, a crash brings the page back again.
class ReloadGuard {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kLimit = 3;
    static constexpr std::chrono::seconds kWindow{60};

    // Whether a reload may happen at `now`; one that may is counted.
    bool allow(Clock::time_point now);

  private:
    std::deque<Clock::time_point> reloads_;  // the ones still inside the window, oldest first
};

}  // namespace quovan::web
