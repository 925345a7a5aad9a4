/*
 * Keeps reload times in a sliding window; a refused reload is not recorded, so it never prolongs
 * the wait.
 */
#include "web/reload_guard.h"

namespace quovan::web {

bool ReloadGuard::allow(Clock::time_point now) {
    while (!reloads_.empty() && now - reloads_.front() >= kWindow) reloads_.pop_front();
    if (reloads_.size() >= std::size_t(kLimit)) return false;
    reloads_.push_back(now);
    return true;
}

}  // namespace quovan::web
