// The window suite's activations on Wayland: a click on the hub's notification brings the window
// in front of another program's with the token the notification service got from the compositor
// for that click, the narrow panel too (fixture: window_fixture.h; a second start and the status
// item: window_reopen_e2e_test.cpp). Run inside scripts/desktops/session.sh, as
// window_e2e_test.cpp.

#include "desktop/notification_stand_in.h"
#include "desktop/window_fixture.h"

namespace quovan::test::desktop {
namespace {

constexpr const char* kNotified = "Quovan 127.0.0.1";
constexpr const char* kClicked = "notify-clicked-127.0.0.1";

// What sway does with an activation it accepts, put back when the test ends.
struct ActivationPolicy {
    DesktopSession& desktop;
    ~ActivationPolicy() { desktop.setActivationPolicy("urgent"); }
};

TEST_F(WindowTest, AClickOnTheHubsNotificationBringsTheWindowForwardWithTheServicesToken) {
    if (!desktop.makesActivationTokens()) {
        GTEST_SKIP() << "the compositor's tokens: the Wayland sessions of KWin and sway";
    }
    if (desktop.scale() != 1 || desktop.monitorCount() != 1) {
        GTEST_SKIP() << "the same at every scale and monitor count: once is enough";
    }
    ActivationPolicy policyBack{desktop};
    NotificationService service(dir.path(), /*tokens=*/true);
    ASSERT_TRUE(service.ready());
    // The hub's page notifies as it loads, and again at each reload.
    AppRun app(home, hub.url() + "web/notify.html", "app", desktop.backendEnvironment());
    ASSERT_TRUE(waitUntil([&] { return service.notified(kNotified).size() == 1; }, 40s));
    ASSERT_TRUE(waitUntil([&] { return desktop.focusedWindow() == "Quovan Hub"; }, 20s))
        << "the first window did not take the keyboard";

    struct Case {
        std::string name;
        std::string policy;  // sway's focus_on_window_activation
        bool collapsed;      // the narrow panel stands in
        bool focused;        // else sway marks it urgent, as its own default has it
    };
    // KWin names the panel, a layer surface without a title, by its program.
    const std::string panel = "[" + fs::path(QUOVAN_TEST_EXE).filename().string() + "]";
    std::vector<Case> cases;
    if (desktop.name() == "sway") {
        // sway 1.7 gives a keyboard-interactive layer surface the keyboard whenever it maps, and
        // keeps it: no other window can hold it while the panel shows.
        cases = {{"sway's default", "urgent", false, false}, {"smart", "smart", false, true}};
    } else {
        cases = {{"window", "", false, true}, {"panel", "", true, true}};
    }
    int clicks = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.policy.empty()) {
            ASSERT_TRUE(desktop.setActivationPolicy(c.policy));
        }
        if (c.collapsed) {
            ASSERT_TRUE(desktop.activateAction("toggleCollapse"));
            ASSERT_TRUE(waitForScreen(
                c.name + "-panel", [&](const Seen& s) { return isPanel(s); }, 15s));
        }
        if (clicks > 0) {
            ASSERT_TRUE(desktop.activateAction("reloadPage"));  // a new notification
            ASSERT_TRUE(waitUntil(
                [&] { return service.notified(kNotified).size() == size_t(clicks) + 1; }, 20s));
        }
        OtherWindow other(desktop.backend(), dir.path());
        ASSERT_TRUE(waitUntil([&] { return desktop.focusedWindow() == "other"; }, 15s))
            << "the other window does not have the keyboard";

        service.click();
        ++clicks;
        EXPECT_TRUE(waitUntil([&] { return hub.eventCount(kClicked) == clicks; }, 15s))
            << "the page did not hear of the click";
        ASSERT_EQ(service.find("token").size(), size_t(clicks))
            << "the service got no token: " << service.find("token-error").size();
        if (c.focused) {
            const std::string ours = c.collapsed ? panel : "Quovan Hub";
            EXPECT_TRUE(waitUntil([&] { return desktop.focusedWindow() == ours; }, 15s))
                << "the keyboard is with " << desktop.focusedWindow().value_or("nobody");
        } else {
            EXPECT_TRUE(waitUntil([&] { return desktop.isUrgent("Quovan Hub"); }, 15s))
                << "sway took no activation for the window";
            EXPECT_NE(desktop.focusedWindow(), "Quovan Hub");
        }
        look(c.name + "-after");  // for people: what the user sees then
    }
    EXPECT_EQ(hub.requests("/web/notify.html").size(), size_t(clicks));
    EXPECT_EQ(app.quit(), 0);
}

}  // namespace
}  // namespace quovan::test::desktop
