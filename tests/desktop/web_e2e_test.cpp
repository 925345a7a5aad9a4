// The web content rules end to end: links, new windows, downloads, the title-bar message, the
// capture, notifications, spelling, painting and dialogs (fixture: web_fixture.h).

#include "desktop/web_fixture.h"

namespace quovan {
namespace {

TEST_F(WebE2eTest, AClickOnAnOutsideLinkGoesToTheSystemAndThePageStays) {
    ASSERT_NO_FATAL_FAILURE(launchAndClick("/web/links.html?mode=out", "links-loaded-out"));
    const std::string expected =
        "http://localhost:" + std::to_string(hub_->port()) + "/web/landing.html?from=click";
    ASSERT_TRUE(waitUntil([&] { return !opened().empty(); }));
    EXPECT_EQ(opened(), std::vector<std::string>{expected});
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(saw("landing-localhost-click")) << "the page stays where it was";
}

TEST_F(WebE2eTest, AClickOnAnOutsideLinkInsideAnEmbeddedFrameLoadsInTheFrame) {
    ASSERT_NO_FATAL_FAILURE(launchAndClick("/web/framelink.html", "framelink-loaded"));
    EXPECT_TRUE(waitFor("landing-localhost-framelink"));
    EXPECT_TRUE(opened().empty());
}

TEST_F(WebE2eTest, AClickCancelledInAFrameDoesNotLendItsFrameToTheNextClick) {
    launch("/web/prevented.html");
    ASSERT_TRUE(waitFor("prevented-loaded"));
    // The embedded frame's link, which its own script cancels, then the main frame's link to the
    // same address.
    ASSERT_EQ(xdotool({"mousemove", "--window", window_, "960", "420", "click", "1"}).status, 0);
    ASSERT_TRUE(waitFor("frame-click-prevented"));
    ASSERT_EQ(xdotool({"mousemove", "--window", window_, "320", "420", "click", "1"}).status, 0);
    const std::string expected =
        "http://localhost:" + std::to_string(hub_->port()) + "/web/landing.html?from=prevented";
    ASSERT_TRUE(waitUntil([&] { return !opened().empty(); }));
    EXPECT_EQ(opened(), std::vector<std::string>{expected});
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(saw("landing-localhost-prevented")) << "the page stays where it was";
}

// A link's target names the frame it loads in; only a link aimed at the main frame (or at a new
// window) of another host goes to the system.
struct TargetRow {
    const char* name;   // also the landing page's `from`
    const char* query;  // what target.html builds
    enum Outcome { opensOutside, landsInFrame, landsOnTop } outcome;
    const char* host = "localhost";
};

void PrintTo(const TargetRow& row, std::ostream* out) {
    *out << row.name;
}

class LinkTargetTest : public WebE2eTest, public ::testing::WithParamInterface<TargetRow> {};

TEST_P(LinkTargetTest, LandsWhereTheLinksTargetPoints) {
    const auto& row = GetParam();
    const std::string from = row.name, host = row.host;
    ASSERT_NO_FATAL_FAILURE(
        launchAndClick("/web/target.html?from=" + from + "&" + row.query, "target-loaded-" + from));
    if (row.outcome == TargetRow::opensOutside) {
        const std::string expected = "http://" + host + ":" + std::to_string(hub_->port()) +
                                     "/web/landing.html?from=" + from;
        ASSERT_TRUE(waitUntil([&] { return !opened().empty(); }));
        EXPECT_EQ(opened(), std::vector<std::string>{expected});
        std::this_thread::sleep_for(1s);
        EXPECT_FALSE(saw("landing-" + host + "-" + from)) << "the page stays where it was";
    } else {
        const auto where = row.outcome == TargetRow::landsInFrame ? "-frame" : "-top";
        EXPECT_TRUE(waitFor("landing-" + host + "-" + from + where));
        EXPECT_TRUE(opened().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, LinkTargetTest,
    ::testing::Values(
        TargetRow{"MainLinkToANamedFrame", "target=inner&inner=1", TargetRow::landsInFrame},
        TargetRow{"MainLinkToANamedFrameOnTheHubsHost", "target=inner&inner=1&host=127.0.0.1",
                  TargetRow::landsInFrame, "127.0.0.1"},
        TargetRow{"FrameLinkToASiblingFrame", "depth=1&target=inner&inner=1",
                  TargetRow::landsInFrame},
        TargetRow{"FrameLinkToTop", "depth=1&target=_top", TargetRow::opensOutside},
        TargetRow{"FrameLinkToTopInCapitals", "depth=1&target=_TOP", TargetRow::opensOutside},
        TargetRow{"FrameLinkToTopThroughBaseTarget", "depth=1&target=_top&base=1",
                  TargetRow::opensOutside},
        TargetRow{"FrameLinkToItsParentTheMainFrame", "depth=1&target=_parent",
                  TargetRow::opensOutside},
        TargetRow{"NestedFrameLinkToItsParentFrame", "depth=2&target=_parent",
                  TargetRow::landsInFrame},
        TargetRow{"FrameLinkToSelf", "depth=1&target=_self", TargetRow::landsInFrame},
        TargetRow{"MainLinkToSelf", "target=_self", TargetRow::opensOutside},
        TargetRow{"FrameLinkToTheMainFramesOwnName", "depth=1&target=home&topname=home",
                  TargetRow::opensOutside},
        // No frame bears the name: a new window is asked for.
        TargetRow{"MainLinkToAFrameNoneBears", "target=nowhere", TargetRow::opensOutside},
        TargetRow{"MainLinkToAFrameNoneBearsOnTheHubsHost", "target=nowhere&host=127.0.0.1",
                  TargetRow::landsOnTop, "127.0.0.1"},
        // Inside a web component's open shadow root, which the click's target does not show.
        TargetRow{"ComponentLinkToANamedFrame", "kind=shadow&target=inner&inner=1",
                  TargetRow::landsInFrame},
        TargetRow{"ComponentLinkToSelf", "kind=shadow&target=_self", TargetRow::opensOutside},
        TargetRow{"FrameComponentLink", "kind=shadow&depth=1", TargetRow::landsInFrame},
        TargetRow{"FrameComponentLinkToSelf", "kind=shadow&depth=1&target=_self",
                  TargetRow::landsInFrame},
        TargetRow{"FrameComponentLinkToTop", "kind=shadow&depth=1&target=_top",
                  TargetRow::opensOutside},
        // SVG links, whose address the document's own completes.
        TargetRow{"FrameSvgLink", "kind=svg&depth=1", TargetRow::landsInFrame},
        TargetRow{"SvgXlinkToANamedFrame", "kind=svg-xlink&target=inner&inner=1",
                  TargetRow::landsInFrame}),
    [](const ::testing::TestParamInfo<TargetRow>& info) { return std::string(info.param.name); });

TEST_F(WebE2eTest, AScriptNavigationToTheOtherHostStaysInTheView) {
    launch("/web/links.html?mode=script");
    EXPECT_TRUE(waitFor("landing-localhost-script"));
    EXPECT_TRUE(opened().empty());
}

TEST_F(WebE2eTest, WindowOpenToAnInsideHostReplacesThePage) {
    ASSERT_NO_FATAL_FAILURE(launchAndClick("/web/links.html?mode=popup", "links-loaded-popup"));
    EXPECT_TRUE(waitFor("landing-127.0.0.1-popup"));
    EXPECT_TRUE(opened().empty());
}

TEST_F(WebE2eTest, APostFormToANewWindowOnTheHubArrivesAsAPostAndReplacesThePage) {
    ASSERT_NO_FATAL_FAILURE(launchAndClick("/web/postform.html", "postform-loaded"));
    EXPECT_TRUE(waitFor("post-/web/landing.html-note=hello+world"))
        << "the new window's request keeps its method and body";
    EXPECT_TRUE(waitFor("landing-127.0.0.1-postform"));
    for (const auto& record : hub_->records()) {
        EXPECT_FALSE(record.value("kind", "") == "request" &&
                     record.value("method", "") != "POST" &&
                     record.value("path", "") == "/web/landing.html")
            << "never loaded again without its body";
    }
    EXPECT_TRUE(opened().empty());
}

TEST_F(WebE2eTest, AMailtoLinkGoesToTheSystemWithItsMailFieldsOnly) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"mail", "mailto:someone@example.com"},
        // The file it asks to attach never reaches the mail client; an encoded "&" is text.
        {"mail-attach", "mailto:someone@example.com?subject=Hi&body=x%26attach%3Dy"},
    };
    for (const auto& [mode, expected] : rows) {
        SCOPED_TRACE(mode);
        ASSERT_NO_FATAL_FAILURE(
            launchAndClick("/web/links.html?mode=" + mode, "links-loaded-" + mode));
        ASSERT_TRUE(waitUntil([&] { return !opened().empty(); }));
        EXPECT_EQ(opened(), std::vector<std::string>{expected});
        app_->stop(SIGTERM, 5s);
        fs::remove(openLog());
    }
}

TEST_F(WebE2eTest, AnAttachmentLandsInDownloadsUnderAFreeName) {
    test::writeFile(downloads_ / "report.txt", "mine");
    ASSERT_NO_FATAL_FAILURE(
        launchAndClick("/web/links.html?mode=attachment", "links-loaded-attachment"));
    const auto landed = downloads_ / "1 report.txt";
    ASSERT_TRUE(waitUntil([&] { return test::readFile(landed) == "attachment body\n"; }))
        << test::readFile(dir_.path() / "app.out");
    EXPECT_EQ(test::readFile(downloads_ / "report.txt"), "mine");
    // Nothing else is left in the folder once the download is done.
    EXPECT_TRUE(waitUntil([&] {
        return std::distance(fs::directory_iterator(downloads_), fs::directory_iterator()) == 2;
    }));
    EXPECT_TRUE(opened().empty());
}

TEST_F(WebE2eTest, ALinkThatAsksToBeDownloadedIsDownloadedWhateverItsHost) {
    ASSERT_NO_FATAL_FAILURE(
        launchAndClick("/web/links.html?mode=download-out", "links-loaded-download-out"));
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& entry : fs::directory_iterator(downloads_)) {
            if (test::readFile(entry.path()).find("Landed.") != std::string::npos) return true;
        }
        return false;
    })) << test::readFile(dir_.path() / "app.out");
    EXPECT_TRUE(opened().empty());
    EXPECT_FALSE(saw("landing-localhost-download"));
}

TEST_F(WebE2eTest, TheHubsOwnMessageSetsTheStrips) {
    ASSERT_NO_FATAL_FAILURE(
        launchAndClick("/web/strips.html?post=press", "strips-loaded-127.0.0.1"));
    ASSERT_TRUE(waitFor("page-press-127.0.0.1-1")) << "before the message the page gets presses";
    ASSERT_TRUE(waitFor("posted-127.0.0.1"));
    std::this_thread::sleep_for(500ms);
    clickMiddle();
    // Now the press lands on a bar: the window takes it, the page never sees it.
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(saw("page-press-127.0.0.1-2"));
}

TEST_F(WebE2eTest, MessagesFromEmbeddedFramesAreIgnoredEvenFromTheHubsHost) {
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        launch("/web/strips.html?frame=" + host);
        ASSERT_TRUE(waitUntil([&] { return saw("frame-posted-" + host); }));
        std::this_thread::sleep_for(500ms);
        clickMiddle();
        EXPECT_TRUE(waitFor("page-press-127.0.0.1-1"));
        app_->stop(SIGTERM, 5s);
        test::writeFile(dir_.path() / "hub.log", "");
    }
}

TEST_F(WebE2eTest, AMessageFromTheMainFrameOfAnotherHostIsIgnored) {
    launch("/web/links.html?mode=script&path=/web/strips.html%3Fpost%3Dload");
    ASSERT_TRUE(waitFor("posted-localhost"));
    std::this_thread::sleep_for(500ms);
    clickMiddle();
    EXPECT_TRUE(waitFor("page-press-localhost-1"));
}

// Capture with the engine's stand-in devices. The hub's page on screen gets the camera and the
// microphone, the screen and its devices' names without a question, and its permission query says
// so. Another host's page, also right after a page of the hub, learns no device names, is refused
// the screen without a question, and gets the camera or the microphone only on the user's answer.
TEST_F(WebE2eTest, CaptureIsTheHubsPageOnScreenOnlyAndOtherHostsAreAskedOrRefused) {
    // The page's event that begins with `prefix`; empty while none came.
    const auto eventStarting = [&](const std::string& prefix) {
        std::string found;
        for (const auto& record : hub_->records()) {
            const std::string event = record.value("event", "");
            if (event.starts_with(prefix)) found = event;
        }
        return found;
    };
    const auto eventOf = [&](const std::string& prefix) {
        waitUntil([&] { return !eventStarting(prefix).empty(); });
        return eventStarting(prefix);
    };
    ASSERT_NO_FATAL_FAILURE(
        launchAndClick("/web/capture.html?asks=media,display,devices", "capture-loaded-127.0.0.1"));
    std::cout << "[measured] " << eventOf("capture-offers-127.0.0.1-") << "\n";
    EXPECT_TRUE(saw("capture-state-127.0.0.1-camera-granted-microphone-granted")) << events();
    EXPECT_TRUE(waitFor("capture-media-127.0.0.1-granted-audio,video")) << events();
    clickMiddle();
    EXPECT_TRUE(waitFor("capture-display-127.0.0.1-granted-video")) << events();
    clickMiddle();
    const std::string named = eventOf("capture-devices-127.0.0.1-named-");
    EXPECT_FALSE(named.empty() || named.ends_with("-0")) << "names once captured: " << named;
    EXPECT_EQ(visibleWindows(), 1) << "no question";
    app_->stop(SIGTERM, 5s);

    ASSERT_NO_FATAL_FAILURE(launchAndClick(
        "/web/links.html?mode=script&path=/web/capture.html%3Fasks%3Ddevices,display,camera,"
        "microphone",
        "capture-loaded-localhost"));
    EXPECT_TRUE(saw("capture-state-localhost-camera-prompt-microphone-prompt")) << events();
    EXPECT_TRUE(waitFor("capture-devices-localhost-named-0")) << events();
    clickMiddle();
    EXPECT_TRUE(waitFor("capture-display-localhost-refused-NotAllowedError")) << events();
    EXPECT_EQ(visibleWindows(), 1) << "refused without a question";

    clickMiddle();
    ASSERT_TRUE(waitUntil(
        [&] { return visibleWindows() >= 2 || !eventStarting("capture-camera-").empty(); }));
    EXPECT_EQ(eventStarting("capture-camera-"), "") << "no answer before the user's";
    std::this_thread::sleep_for(300ms);
    key("Tab");  // from "Don't Allow", the default, to "Allow"
    key("Return");
    EXPECT_TRUE(waitFor("capture-camera-localhost-granted-video")) << events();

    ASSERT_TRUE(waitUntil([&] { return visibleWindows() == 1; }));
    clickMiddle();
    ASSERT_TRUE(waitUntil([&] { return visibleWindows() >= 2; })) << "asked again: the microphone";
    key("Escape");  // "Don't Allow"
    EXPECT_TRUE(waitFor("capture-microphone-localhost-refused-NotAllowedError")) << events();
}

// The hub's page notifies through the desktop's service, as the app; a page of another host,
// main frame or embedded in the hub's page, is refused. Only the service's own click counts: it
// reaches the page's click handler and brings the minimized window back in front.
TEST_F(WebE2eTest, TheHubsNotificationsReachTheDesktopAndTheirClickBringsTheWindowForward) {
    NotificationService service(dir_.path());
    ASSERT_TRUE(service.ready());
    ASSERT_NO_FATAL_FAILURE(launch("/web/notify.html?frame"));
    ASSERT_TRUE(waitUntil([&] { return !service.notified("Quovan 127.0.0.1").empty(); }));
    const auto shown = service.notified("Quovan 127.0.0.1").front();
    EXPECT_EQ(shown["app"], "Quovan Hub");
    EXPECT_EQ(shown["icon"], "quovan-hub");
    EXPECT_EQ(shown["hints"]["desktop-entry"], "app.quovan.Hub");
    EXPECT_EQ(shown["body"], "New &lt;b&gt;message&lt;/b&gt; &amp; more from 127.0.0.1")
        << "the page's text is never the service's markup";
    EXPECT_NE(std::find(shown["actions"].begin(), shown["actions"].end(), "default"),
              shown["actions"].end());
    EXPECT_TRUE(waitFor("notify-permission-localhost-denied")) << "the embedded other host";
    EXPECT_TRUE(saw("notify-permission-127.0.0.1-granted"));

    ASSERT_EQ(xdotool({"windowminimize", "--sync", window_}).status, 0);
    // Anyone on the bus can send the service's signal: it is not the user's click.
    const auto id = std::to_string(shown["id"].get<unsigned>());
    ASSERT_EQ(test::run("/usr/bin/gdbus",
                        {"emit", "--session", "--object-path", "/org/freedesktop/Notifications",
                         "--signal", "org.freedesktop.Notifications.ActionInvoked", "uint32 " + id,
                         "'default'"})
                  .status,
              0);
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(saw("notify-clicked-127.0.0.1"));
    EXPECT_EQ(visibleWindows(), 0) << "still minimized";

    service.click();
    EXPECT_TRUE(waitFor("notify-clicked-127.0.0.1"));
    EXPECT_TRUE(waitUntil([&] {
        const auto active = xdotool({"getactivewindow"});
        return active.status == 0 && active.out.substr(0, active.out.find('\n')) == window_;
    })) << "the window is back in front";
    EXPECT_EQ(hub_->eventCount("notify-clicked-127.0.0.1"), 1);
    EXPECT_TRUE(service.notified("Quovan localhost").empty());
}

// The hub that asks, on load or on the user's click, is told the truth in the promise and the
// callback: it may notify, and its notifications show. A frame of another host inside the hub's
// page that asks, also with the user's click, is refused and shows nothing, and the hub keeps its
// permission. (A page of another host asking with a click: AnotherHostsPageMayNotNotify.)
TEST_F(WebE2eTest, TheHubAskingToNotifyIsToldItMayAndAnotherHostsFrameIsRefused) {
    NotificationService service(dir_.path());
    ASSERT_TRUE(service.ready());
    ASSERT_NO_FATAL_FAILURE(launch("/web/notify.html?ask&frame"));
    EXPECT_TRUE(waitFor("notify-asked-load-127.0.0.1-granted-granted-granted")) << events();
    EXPECT_TRUE(waitUntil([&] { return !service.notified("Quovan 127.0.0.1 load").empty(); }));
    // Without the user's gesture the engine answers the frame itself, and decides nothing.
    ASSERT_TRUE(waitFor("notify-asked-load-localhost-denied-denied-default"));

    clickAt(320, 420);  // the hub's half of the window
    EXPECT_TRUE(waitFor("notify-asked-click-127.0.0.1-granted-granted-granted")) << events();
    EXPECT_TRUE(waitUntil([&] { return !service.notified("Quovan 127.0.0.1 click").empty(); }));

    // The frame's half: even with the user's gesture the engine answers a frame whose origin is
    // not the page's itself.
    clickAt(960, 420);
    EXPECT_TRUE(waitFor("notify-asked-click-localhost-denied-denied-default")) << events();

    clickAt(320, 420);
    EXPECT_TRUE(waitUntil([&] { return service.notified("Quovan 127.0.0.1 click").size() == 2; }));
    EXPECT_EQ(hub_->eventCount("notify-asked-click-127.0.0.1-granted-granted-granted"), 2);
    EXPECT_TRUE(service.notified("Quovan localhost load").empty());
    EXPECT_TRUE(service.notified("Quovan localhost click").empty());
}

TEST_F(WebE2eTest, AnotherHostsPageMayNotNotify) {
    NotificationService service(dir_.path());
    ASSERT_TRUE(service.ready());
    ASSERT_NO_FATAL_FAILURE(launch("/web/links.html?mode=script&path=/web/notify.html"));
    ASSERT_TRUE(waitFor("notify-loaded-localhost"));
    ASSERT_TRUE(waitFor("notify-permission-localhost-denied"));
    clickMiddle();  // asked again with the user's gesture
    EXPECT_TRUE(
        waitUntil([&] { return hub_->eventCount("notify-permission-localhost-denied") == 2; }));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(service.find("summary").empty());
}

// Text fields check spelling in the locale's language: the engine's red mark shows under a
// misspelled word and under nothing else (the page itself has no red).
TEST_F(WebE2eTest, MisspelledWordsAreMarkedInTextFields) {
    ASSERT_NO_FATAL_FAILURE(launch("/web/spell.html", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ""}}));
    ASSERT_TRUE(waitFor("spell-loaded"));
    // The dictionaries wait for the user's first key or press in the page.
    const auto dictionariesLoaded = [&] {
        return test::readFile("/proc/" + std::to_string(app_->pid()) + "/maps")
                   .find("libhunspell") != std::string::npos;
    };
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(dictionariesLoaded());
    ASSERT_EQ(xdotool({"mousemove", "--window", window_, "300", "200", "click", "1"}).status, 0);
    const auto redPixels = [&](const std::string& step) {
        return screenPixels(
            step, [](const std::uint8_t* p) { return p[0] >= 190 && p[1] <= 80 && p[2] <= 80; });
    };
    ASSERT_EQ(xdotool({"type", "--delay", "40", "This is right "}).status, 0);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(redPixels("right"), 0);
    ASSERT_EQ(xdotool({"type", "--delay", "40", "Thiss wordd "}).status, 0);
    int red = 0;
    EXPECT_TRUE(waitUntil([&] { return (red = redPixels("wrong")) > 20; }, 10s))
        << red << " red pixels";
    EXPECT_TRUE(dictionariesLoaded());
}

// Painted in software, the page needs no GL in the app's own process: no driver is loaded there,
// while the page's process keeps its own and still draws WebGL to the screen. The executable
// prepared that while the process had one thread, before it loaded the desktop module.
TEST_F(WebE2eTest, WithoutAGpuOnlyThePagesProcessLoadsGlAndWebGlStillDraws) {
    const fs::path startLog = dir_.path() / "start.txt";
    ASSERT_NO_FATAL_FAILURE(
        launch("/web/webgl.html",
               {{"LIBGL_ALWAYS_SOFTWARE", "1"}, {"QUOVAN_TEST_START_LOG", startLog.string()}}));
    const std::string prepared = test::readFile(startLog);
    EXPECT_TRUE(prepared.starts_with("threads=1\nsoftware=1\n")) << prepared;
    ASSERT_TRUE(waitFor("webgl-0,255,0,255")) << "WebGL did not draw in the page";
    const auto greenPixels = [&] {
        return screenPixels(
            "webgl", [](const std::uint8_t* p) { return p[0] <= 40 && p[1] >= 215 && p[2] <= 40; });
    };
    int green = 0;
    // The canvas is 300 by 200.
    EXPECT_TRUE(waitUntil([&] { return (green = greenPixels()) > 50000; }, 10s))
        << green << " green pixels";

    const auto maps = [](pid_t pid) {
        return test::readFile("/proc/" + std::to_string(pid) + "/maps");
    };
    // Mesa's drivers: a *_dri.so each (Debian 12), or all in libgallium (Mesa 24.2 on, Debian 13,
    // whose EGL loads it without the *_dri.so shims).
    const auto hasGlDriver = [](const std::string& maps) {
        return maps.find("_dri.so") != std::string::npos ||
               maps.find("/libgallium-") != std::string::npos;
    };
    const std::string own = maps(app_->pid());
    EXPECT_FALSE(hasGlDriver(own)) << "a GL driver in the app's process";
    EXPECT_EQ(own.find("libLLVM"), std::string::npos);
    const auto pages = test::desktop::webProcessesOf(app_->pid());
    ASSERT_FALSE(pages.empty());
    for (const pid_t page : pages) {
        EXPECT_TRUE(hasGlDriver(maps(page))) << "WebGL ran without a driver?";
        // NUL-separated, as the process was started: the EGL vendors as the app was given them.
        // (GDK_GL=disable, which the app keeps from the start, reaches WebKit's processes too;
        // it only tells GDK not to make GL contexts, and the page's WebGL draws through EGL.)
        const std::string environment =
            std::string(1, '\0') + test::readFile("/proc/" + std::to_string(page) + "/environ");
        EXPECT_EQ(environment.find(std::string(1, '\0') + "__EGL_VENDOR_LIBRARY_FILENAMES="),
                  std::string::npos);
    }
}

// A program the system opens for a link gets the environment the app was given, not the GDK_GL
// the app keeps for itself when it paints in software, nor the app's own cache folder.
TEST_F(WebE2eTest, TheProgramOpenedForALinkGetsTheEnvironmentTheAppWasGiven) {
    // The desktop's browser, as the test plays it: it writes down its environment and address.
    const fs::path seen = dir_.path() / "browser.txt";
    const fs::path browser = dir_.path() / "browser.sh";
    test::writeFile(browser, "#!/bin/sh\nenv > '" + seen.string() + ".part'\necho \"URL=$1\" >> '" +
                                 seen.string() + ".part'\nmv '" + seen.string() + ".part' '" +
                                 seen.string() + "'\n");
    fs::permissions(browser, fs::perms::owner_all);
    fs::create_directories(home_ / "data/applications");
    test::writeFile(home_ / "data/applications/test-browser.desktop",
                    "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" +
                        browser.string() + " %u\nMimeType=x-scheme-handler/http;\n");
    test::writeFile(home_ / "config/mimeapps.list",
                    "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n");
    const std::string expected =
        "URL=http://localhost:" + std::to_string(hub_->port()) + "/web/landing.html?from=click";

    struct Case {
        const char* what;
        std::string given;  // GDK_GL as the app is given it; empty: not set
        // A launcher's activation token and startup id (empty: not set): used once, by the app.
        std::string token, startupId;
        std::string threadBefore = "0";  // a thread started before the environment step
    };
    const Case cases[] = {
        {"GDK_GL not set", "", "", ""},
        {"GDK_GL set", "always", "", ""},
        {"a launcher's token and startup id", "", "used-token", "launcher-id"},
        {"a token where a thread ran before the step", "", "used-token", "launcher-id", "1"}};
    int loads = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(seen);
        // The system opens it: no open log.
        ASSERT_NO_FATAL_FAILURE(launch("/web/links.html?mode=out",
                                       {{"QUOVAN_TEST_OPEN_LOG", ""},
                                        {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                        {"GDK_GL", c.given},
                                        {"XDG_ACTIVATION_TOKEN", c.token},
                                        {"DESKTOP_STARTUP_ID", c.startupId},
                                        {"QUOVAN_TEST_THREAD_BEFORE_START", c.threadBefore}}));
        ++loads;
        ASSERT_TRUE(waitUntil([&] { return hub_->eventCount("links-loaded-out") == loads; }));
        clickMiddle();
        ASSERT_TRUE(waitUntil([&] { return fs::exists(seen); })) << "the browser never ran";
        const auto environment = lines(seen);
        const auto has = [&](const std::string& line) {
            return std::find(environment.begin(), environment.end(), line) != environment.end();
        };
        EXPECT_TRUE(has(expected));
        EXPECT_TRUE(has("LIBGL_ALWAYS_SOFTWARE=1"));
        EXPECT_FALSE(has("GDK_GL=disable"));
        EXPECT_TRUE(has("XDG_CACHE_HOME=" + (home_ / "cache").string()));
        for (const char* used : {"XDG_ACTIVATION_TOKEN=", "DESKTOP_STARTUP_ID="}) {
            EXPECT_TRUE(std::none_of(environment.begin(), environment.end(), [&](const auto& line) {
                return line.rfind(used, 0) == 0;
            })) << used;
        }
        if (c.given.empty()) {
            EXPECT_TRUE(std::none_of(environment.begin(), environment.end(), [](const auto& line) {
                return line.rfind("GDK_GL=", 0) == 0;
            }));
        } else {
            EXPECT_TRUE(has("GDK_GL=" + c.given));
        }
        app_->stop(SIGTERM, 10s);
        app_.reset();
        ASSERT_TRUE(waitUntil([&] {
            return xdotool({"search", "--onlyvisible", "--name", "^Quovan Hub$"}).out.empty();
        }));
    }
}

TEST_F(WebE2eTest, AlertAndConfirmAnswerThePageAsTheUserAnswers) {
    launch("/web/dialogs.html");
    ASSERT_TRUE(waitFor("alert-open"));
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(saw("alert-closed")) << "the alert waits for the user";
    key("Return");
    ASSERT_TRUE(waitFor("alert-closed"));
    std::this_thread::sleep_for(500ms);
    key("Return");  // the first button, "OK"
    ASSERT_TRUE(waitFor("confirm-first-true"));
    std::this_thread::sleep_for(500ms);
    key("Escape");  // closing the dialog cancels
    EXPECT_TRUE(waitFor("confirm-second-false"));
}

}  // namespace
}  // namespace quovan
