// Test executable only: QUOVAN_TEST_HUB points the app at a local hub (http allowed),
// QUOVAN_TEST_OPEN_LOG records the URLs it would hand to the system, QUOVAN_TEST_MOCK_CAPTURE=1
// gives the page stand-in camera and microphone devices, QUOVAN_TEST_START_LOG tells how the
// process was prepared before the desktop module was loaded, and QUOVAN_TEST_THREAD_BEFORE_START=1
// starts a thread before that, as a preloaded library may.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <thread>

#include "launch/startup.h"

namespace quovan {

std::optional<Settings> startupSettings(std::string_view builtInHub, std::string& error) {
    if (const char* hub = std::getenv("QUOVAN_TEST_HUB"); hub != nullptr && *hub != '\0') {
        return makeTestSettings(hub, error);
    }
    return makeSettings(builtInHub, error);
}

TestHooks startupHooks() {
    TestHooks hooks;
    if (const char* log = std::getenv("QUOVAN_TEST_OPEN_LOG")) hooks.openLog = log;
    if (const char* log = std::getenv("QUOVAN_TEST_START_LOG")) hooks.startLog = log;
    if (const char* mock = std::getenv("QUOVAN_TEST_MOCK_CAPTURE")) {
        hooks.mockCaptureDevices = std::string_view(mock) == "1";
    }
    if (const char* thread = std::getenv("QUOVAN_TEST_THREAD_BEFORE_START");
        thread != nullptr && std::string_view(thread) == "1") {
        // It sleeps for good, with every signal blocked, so the app's own handling is unchanged.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        std::thread([] {
            for (;;) ::pause();
        }).detach();
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    return hooks;
}

}  // namespace quovan
