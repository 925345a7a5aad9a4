/*
 * Launches an App against a recording fake of the platform and compares the recorded calls, in
 * order, with expected strings. An entry starting with "? " is a question put to the platform
 * together with its answer; calls() keeps these and commands() leaves them out. Later tests act as
 * the desktop would, by clicking buttons, firing timers or sending presses, and check both the
 * calls and the App's state. Fake fields such as visible, key or active are assigned directly, so
 * that setup adds nothing to the recording.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/contract.h"
#include "shell/launcher_id.h"
#include "tests/shell/launched_app.h"

namespace quovan {
namespace {

using ::quovan::testing::LaunchedApp;

std::string agentCall() {
    return "web.setCustomUserAgent(\"" + std::string(USER_AGENT) + "\")";
}

// The comparison covers the whole launch, so an added, dropped or moved call fails it. Some of the
// order carries data: the web view is made with an empty rectangle and answers 1280 by 820 only
// once it is the window's content, so the strips, sized from web.bounds, have to be added after
// setContentView.
TEST(Launch, BuildsEverythingInOrderWithItsValues) {
    LaunchedApp launched(false);
    // The button's place leaves equal margins in its accessory: 4 + 88 + 4 makes the width of 96,
    // and 2 + 24 + 2 the height of 28.
    const std::vector<std::string> expected = {
        "observeAppearance(set)",
        "makeWebView({0, 0, 0, 0}, persistent=true, fullscreen=true, "
        "handlers=[\"quovanTitlebar\"], handler=app)",
        agentCall(),
        "web.setNavigationDelegate(app)",
        "web.setUIDelegate(app)",
        "web.setAllowsBackForwardNavigationGestures(true)",
        "web.loadRequest(\"https://hub.example.com/inbox\", cache=0, timeout=60)",
        "makeWindow({0, 0, 1280, 820}, style=0x800F)",
        "window.setTitle(\"Quovan Hub\")",
        "window.setTitlebarAppearsTransparent(false)",
        "window.setContentView(web)",
        "? web.bounds -> {0, 0, 1280, 820}",
        "web.addSubview(strips, {0, 0, 1280, 820}, mask=18)",
        "window.setReleasedWhenClosed(false)",
        "window.center()",
        "window.setFrameAutosaveName(\"QuovanHubWindow\")",
        "window.setCollectionBehavior(0x82)",
        "makeButton(\"Collapse\")",
        "button.setBezelStyle(13)",
        "button.setToolTip(\"Collapse to a narrow panel (Ctrl+Shift+K)\")",
        "makeTitlebarAccessory({0, 0, 96, 28})",
        "button.setFrame({4, 2, 88, 24})",
        "accessory.addSubview(button)",
        "accessory.setLayoutAttribute(6)",
        "window.addTitlebarAccessory(accessory)",
        "makeStatusItem(-1)",
        "status.setImage(\"bubble.left.and.bubble.right\", \"Quovan Hub\")",
        "status.setImagePosition(7)",
        "status.setAction(set)",
        "? configDirectory -> none",
        "? pinnedLaunchers -> none",
        "? spellingDictionaries -> []",
        "? localeLanguages -> []",
        "web.setSpellCheckingLanguages([])",
        "? configDirectory -> none",
        "app.setMainMenu(4 items)",
        "statusItem.observeHosts()",
        "window.makeKeyAndOrderFront()",
        "app.activateIgnoringOtherApps(true)",
        "scheduleRepeatingTimer(5)",
    };
    EXPECT_EQ(launched.calls(), expected);

    App& app = *launched.app;
    EXPECT_TRUE(app.window() && app.webView() && app.statusItem() && app.collapseButton() &&
                app.unreadTimer());
    EXPECT_FALSE(app.collapsed());
    // Stays empty until a first collapse stores the frame to come back to.
    EXPECT_FALSE(app.fullFrame());
    EXPECT_EQ(app.titleStrips().frame(), (platform::Rect{0, 0, 1280, 820}));
    EXPECT_TRUE(app.titleStrips().zooms);
    EXPECT_TRUE(app.titleStrips().bars.empty() && app.titleStrips().holes.empty());
    // The page's engine reaches the App through what launch handed over.
    EXPECT_EQ(launched.web().navigationDelegate, &app);
    EXPECT_EQ(launched.web().uiDelegate, &app);
    EXPECT_EQ(launched.web().configuration.scriptMessageHandler, &app);
    EXPECT_EQ(launched.platform.statusButton()->title, "");
    EXPECT_FALSE(launched.platform.app.dockBadge);
    // First launch: centred on the screen's work area.
    EXPECT_EQ(launched.window().currentFrame, (platform::Rect{80, 67.5, 1280, 820}));
}

// renamedPins is checked first on its own and then through a launch, which has to hand its result
// to the desktop. It answers with a whole new list, or with nothing when the former id isn't
// pinned, and that difference decides whether launch writes.
TEST(Launch, ALauncherPinnedUnderTheFormerDesktopIdIsPinnedUnderTheCurrentOne) {
    using Pins = std::vector<std::string>;
    struct Row {
        const char* name;
        Pins before;
        std::optional<Pins> after;  // nothing: left alone
    };
    const Row rows[] = {
        {"in its place",
         {"org.gnome.Nautilus.desktop", "quovan-hub.desktop", "firefox.desktop"},
         Pins{"org.gnome.Nautilus.desktop", "app.quovan.Hub.desktop", "firefox.desktop"}},
        // Pinned under both: the first place is kept, and the app is pinned once.
        {"both",
         {"app.quovan.Hub.desktop", "a.desktop", "quovan-hub.desktop"},
         Pins{"app.quovan.Hub.desktop", "a.desktop"}},
        {"already the current id", {"a.desktop", "app.quovan.Hub.desktop"}, std::nullopt},
        {"not pinned", {"a.desktop"}, std::nullopt},
        {"nothing pinned", {}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(renamedPins(row.before), row.after);
        // At launch, the desktop's list is written only where it changes.
        Settings settings = testing::hubSettings();
        fake::FakePlatform platform;
        platform.pins = row.before;
        App app(settings, platform);
        app.applicationDidFinishLaunching();
        EXPECT_EQ(platform.pins, row.after.value_or(row.before));
        // Equal pins can't show whether an unchanged list was written again, so the writes are
        // counted as well: one for a rename, none otherwise.
        EXPECT_EQ(platform.recorder.startingWith("setPinnedLaunchers").size(), row.after ? 1u : 0u);
    }
}

// The status item is still made; only the steps on its button drop out, and the spelling, menu,
// window and timer steps follow as usual.
TEST(Launch, WithoutAStatusButtonSkipsOnlyItsSteps) {
    Settings settings = testing::hubSettings();
    fake::FakePlatform platform;
    platform.statusItemsHaveButtons = false;
    App app(settings, platform);
    app.applicationDidFinishLaunching();
    EXPECT_TRUE(platform.recorder.startingWith("status.").empty());
    const auto commands = platform.recorder.commands();
    // commands() leaves out the questions, so the last seven entries run from makeStatusItem to
    // the timer. With fewer than seven commands the iterator would start before the vector.
    const std::vector<std::string> tail(commands.end() - 7, commands.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "makeStatusItem(-1)",
                        "web.setSpellCheckingLanguages([])",
                        "app.setMainMenu(4 items)",
                        "statusItem.observeHosts()",
                        "window.makeKeyAndOrderFront()",
                        "app.activateIgnoringOtherApps(true)",
                        "scheduleRepeatingTimer(5)",
                    }));
}

// Launch centres the window and then sets its autosave name, so a frame saved under that name
// replaces the centred one. The frame used here is exactly where the panel would stand on this
// screen (1440 - 420 = 1020, 795 tall), which shows that the collapsed state isn't derived from
// the frame.
TEST(Launch, LaterLaunchesOpenWhereTheWindowWasLeft) {
    Settings settings = testing::hubSettings();
    fake::FakePlatform platform;
    platform.main = platform::Screen{{0, 0, 1440, 900}, testing::kVisible1440};
    platform.savedFrames["QuovanHubWindow"] = platform::Rect{1020, 80, 420, 795};
    App app(settings, platform);
    app.applicationDidFinishLaunching();
    EXPECT_EQ(platform.window->currentFrame, (platform::Rect{1020, 80, 420, 795}));
    // ...but in the full state.
    EXPECT_FALSE(app.collapsed());
    EXPECT_EQ(app.collapseButton()->title(), "Collapse");
    EXPECT_TRUE(app.titleStrips().zooms);
}

// A press becomes a window drag in three steps: the page's message fills the strips, the overlay's
// hitTest accepts a point inside a bar, and mouseDown starts the drag with the press's click
// count. The bar spans y 0 to 28, so {300, 10} lies within it.
TEST(Launch, StripsClaimPressesOnTheWindowTheyWereLaidInto) {
    LaunchedApp launched;
    launched.declareTitleAreas({{0, 0, 1280, 28}});
    // Presses reach the strips as the backend hands them over: through the web view's overlay.
    ASSERT_NE(launched.web().overlay, nullptr);
    EXPECT_TRUE(launched.web().overlay->hitTest({300, 10}));
    launched.web().overlay->mouseDown(platform::PressEvent{{300, 10}, 1});
    EXPECT_EQ(launched.commands(),
              (std::vector<std::string>{"window.performWindowDrag(clicks=1)"}));
    // They follow the web view's size.
    launched.web().setBounds({0, 0, 900, 600});
    EXPECT_EQ(launched.app->titleStrips().frame(), (platform::Rect{0, 0, 900, 600}));
}

TEST(UnreadPoll, FirstReadComesWithTheFirstTimerFiringNotAtLaunch) {
    // The launch calls are kept here, since clearing them would let the next check pass even if
    // launch had read the page.
    LaunchedApp launched(false);
    EXPECT_TRUE(launched.platform.recorder.startingWith("web.evaluateJavaScript").empty());
    ASSERT_EQ(launched.platform.timers.size(), 1u);
    EXPECT_EQ(launched.platform.timers[0]->seconds, 5);
    for (int firing = 1; firing <= 3; ++firing) {
        EXPECT_EQ(launched.platform.fireTimers(), 1);
        EXPECT_EQ(launched.platform.recorder.startingWith("web.evaluateJavaScript").size(),
                  static_cast<size_t>(firing));
    }
}

// Destroying the App must end its timer, and a callback copied out beforehand must notice that the
// App is gone instead of using a dangling pointer.
TEST(UnreadPoll, TimerDoesNotKeepTheAppAliveNorTouchItAfterwards) {
    LaunchedApp launched;
    auto block = launched.platform.timers[0]->fire;
    launched.app.reset();
    EXPECT_FALSE(launched.platform.timers[0]->alive);  // the timer went with the App
    EXPECT_EQ(launched.commands(), std::vector<std::string>{"observeAppearance(none)"});
    launched.platform.recorder.clear();
    block();  // a late firing finds no App
    EXPECT_TRUE(launched.commands().empty());
}

struct StatusCase {
    const char* name;
    bool visible, active, key;
    // In the order asked, ending at the first false answer: a hidden window gives one question, a
    // window that merely isn't key gives three.
    std::vector<std::string> queries;
    // True when the click collapses the full window; otherwise it must bring the window forward
    // and leave the state alone.
    bool toggles;
};

TEST(StatusClicked, TogglesOnlyWhenVisibleActiveAndKeyElseBringsForward) {
    const StatusCase cases[] = {
        {"all in front",
         true,
         true,
         true,
         {"? window.isVisible -> true", "? app.isActive -> true", "? window.isKeyWindow -> true"},
         true},
        {"hidden", false, true, true, {"? window.isVisible -> false"}, false},
        {"another app active",
         true,
         false,
         true,
         {"? window.isVisible -> true", "? app.isActive -> false"},
         false},
        {"not key",
         true,
         true,
         false,
         {"? window.isVisible -> true", "? app.isActive -> true", "? window.isKeyWindow -> false"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchedApp launched;
        launched.window().visible = c.visible;
        launched.window().key = c.key;
        launched.platform.app.active = c.active;
        launched.platform.statusButton()->click();

        std::vector<std::string> firstQueries;
        // Toggling asks further questions, such as window.screen, which would blur the comparison,
        // so only the window's is-questions and those to the app are kept. rfind with position 0
        // tests for a prefix.
        for (const auto& call : launched.calls()) {
            if (call.rfind("? window.is", 0) == 0 || call.rfind("? app.", 0) == 0)
                firstQueries.push_back(call);
        }
        EXPECT_EQ(firstQueries, c.queries);
        EXPECT_EQ(launched.app->collapsed(), c.toggles);
        if (!c.toggles) {
            EXPECT_EQ(launched.commands(),
                      (std::vector<std::string>{"window.makeKeyAndOrderFront()",
                                                "app.activateIgnoringOtherApps(true)"}));
        }
    }
}

// The second click toggles back because a collapse ends by making the window key, so the three
// conditions hold again.
TEST(StatusClicked, InFrontSwitchesBackAndForth) {
    LaunchedApp launched;  // launch left the window key and the app active
    launched.platform.statusButton()->click();
    EXPECT_TRUE(launched.app->collapsed());
    launched.platform.statusButton()->click();
    EXPECT_FALSE(launched.app->collapsed());
}

// The flag about visible windows must not change the outcome. Unlike a status click from behind, a
// reopen raises the window without calling activateIgnoringOtherApps.
TEST(Reopen, BringsTheWindowFrontAndAnswersTrue) {
    for (bool hasVisibleWindows : {false, true}) {
        LaunchedApp launched;
        launched.window().visible = false;
        launched.window().key = false;
        EXPECT_TRUE(launched.app->applicationShouldHandleReopen(hasVisibleWindows, {}));
        EXPECT_EQ(launched.commands(), (std::vector<std::string>{"window.makeKeyAndOrderFront()"}));
        EXPECT_FALSE(launched.app->collapsed());
    }
}

// Each way the user brings the app forward hands its token (a launcher's, a notification
// service's, a tray's) to the one window that comes in front for it, the panel as it is; without
// one, the window still comes forward as far as the desktop lets it.
TEST(Activation, TheUsersTokenGoesToTheWindowItBringsForward) {
    const platform::Activation token{"t-42"};
    const std::string front = "window.makeKeyAndOrderFront(token \"t-42\")";
    const std::string activate = "app.activateIgnoringOtherApps(true)";
    struct Row {
        std::string name;
        bool collapsed;  // the panel stands in when the user acts
        bool inFront;    // the window shows, is key and the app active
        std::function<void(LaunchedApp&)> act;
        std::vector<std::string> forward;  // what the act brings forward, in order
        bool collapsedAfter;
    };
    // The path taken decides about activation: reopening and toggling raise the window alone,
    // while a notification or a click from behind also activates the app. A notification leaves
    // the panel collapsed even when it is in front, where a status click expands it.
    const Row rows[] = {
        {"second start",
         false,
         false,
         [&](LaunchedApp& l) { EXPECT_TRUE(l.app->applicationShouldHandleReopen(false, token)); },
         {front},
         false},
        {"second start, panel",
         true,
         false,
         [&](LaunchedApp& l) { l.app->applicationShouldHandleReopen(true, token); },
         {front},
         true},
        {"notification",
         false,
         false,
         [&](LaunchedApp& l) { l.app->notificationActivated(token); },
         {front, activate},
         false},
        {"notification, panel",
         true,
         true,
         [&](LaunchedApp& l) { l.app->notificationActivated(token); },
         {front, activate},
         true},
        {"status item, behind",
         false,
         false,
         [&](LaunchedApp& l) { l.platform.statusButton()->click(token); },
         {front, activate},
         false},
        // In front, the click collapses; its token goes with the panel that then shows.
        {"status item, in front",
         false,
         true,
         [&](LaunchedApp& l) { l.platform.statusButton()->click(token); },
         {front},
         true},
        {"status item, panel in front",
         true,
         true,
         [&](LaunchedApp& l) { l.platform.statusButton()->click(token); },
         {front},
         false},
        {"no token",
         false,
         false,
         [&](LaunchedApp& l) { l.app->notificationActivated({}); },
         {"window.makeKeyAndOrderFront()", activate},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LaunchedApp launched;
        // Collapsing makes the window key, so it has to come before the assignments that set the
        // state under test. The recording is cleared after both, leaving only what the act does.
        if (row.collapsed) launched.app->toggleCollapse();
        launched.window().visible = row.inFront;
        launched.window().key = row.inFront;
        launched.platform.app.active = row.inFront;
        launched.platform.recorder.clear();
        row.act(launched);
        std::vector<std::string> forward;
        for (const auto& call : launched.commands()) {
            if (call.rfind("window.makeKeyAndOrderFront", 0) == 0 ||
                call.rfind("app.activateIgnoringOtherApps", 0) == 0) {
                forward.push_back(call);
            }
        }
        EXPECT_EQ(forward, row.forward);
        EXPECT_EQ(launched.app->collapsed(), row.collapsedAfter);
    }
}

// goBack asks web.canGoBack first and stops there on false. The question is part of what is
// checked, so calls() is compared for it and not commands().
TEST(PageActions, ReloadAndBackOnlyWhenThereIsHistory) {
    LaunchedApp launched;
    launched.app->reloadPage();
    EXPECT_EQ(launched.commands(), (std::vector<std::string>{"web.reload()"}));

    launched.platform.recorder.clear();
    launched.app->goBack();
    EXPECT_EQ(launched.calls(), (std::vector<std::string>{"? web.canGoBack -> false"}));

    launched.platform.recorder.clear();
    launched.web().backHistory = true;
    launched.app->goBack();
    EXPECT_EQ(launched.calls(),
              (std::vector<std::string>{"? web.canGoBack -> true", "web.goBack()"}));
}

TEST(CollapseButton, ClickTogglesThePanel) {
    LaunchedApp launched;
    launched.platform.button->click();
    EXPECT_TRUE(launched.app->collapsed());
    // The title names what the next click will do, so the collapsed window offers Expand.
    EXPECT_EQ(launched.platform.button->title(), "Expand");
}

}  // namespace
}  // namespace quovan
