// App carrying out the web content rules against the recording platform: what goes to the
// system, what loads in the view, the sheets and their answers, and downloads in a real folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/fake/fake_platform.h"
#include "shell/app.h"
#include "support/process.h"

namespace quovan {
namespace {

namespace fs = std::filesystem;
using namespace platform;

// Each test gets an App already launched against the recording platform, with the hub at
// hub.quovan.app and an empty temporary folder for downloads. Members are destroyed in reverse
// order, so app, declared last, goes first, while the platform and the folder it was given still
// exist.
class AppWebTest : public ::testing::Test {
  protected:
    AppWebTest() {
        std::string error;
        settings = *makeSettings("https://hub.quovan.app/", error);
        platform.downloads = downloads.path().string();
        app = std::make_unique<App>(settings, platform);
        app->applicationDidFinishLaunching();
        // Drops what launching recorded, so that a test can compare the whole command list with
        // what it caused itself.
        platform.recorder.clear();
    }

    // Builds a clicked link. The tests pass a FrameInfo for a link that stays in an existing
    // frame, and nullopt for one that wants a new window and goes to createWebView.
    static NavigationAction link(std::string url, std::optional<FrameInfo> target) {
        NavigationAction a;
        a.url = std::move(url);
        a.targetFrame = target;
        a.navigationType = NavigationType::linkActivated;
        return a;
    }

    Settings settings;
    fake::FakePlatform platform;
    test::TempDir downloads;
    std::unique_ptr<App> app;
};

TEST_F(AppWebTest, AClickOutsideGoesToTheSystemAndTheViewStays) {
    const auto policy =
        app->decidePolicyForNavigationAction(link("https://example.com/", FrameInfo{}));
    EXPECT_EQ(policy, NavigationActionPolicy::cancel);
    EXPECT_EQ(platform.recorder.commands(),
              std::vector<std::string>{"openUrl(\"https://example.com/\")"});

    // Clears the commands only: openedUrls keeps the https link from above, which is why the count
    // below is 1 and not 0.
    platform.recorder.clear();
    EXPECT_EQ(app->decidePolicyForNavigationAction(link("vscode://x/y", FrameInfo{})),
              NavigationActionPolicy::cancel);
    EXPECT_TRUE(platform.openedUrls.size() == 1) << "a custom scheme never reaches the system";
}

TEST_F(AppWebTest, NewWindowsNeverOpenAWindow) {
    // An inside pop-up loads the engine's own request (a form's POST with its body), not a
    // fresh request for its URL.
    auto post = link("https://accounts.google.com/o", std::nullopt);
    // Turns the link into a form post, whose body exists only in the request object. Loading the
    // bare URL would lose "name=x".
    post.navigationType = NavigationType::formSubmitted;
    post.request = std::make_shared<fake::FakeActionRequest>("POST name=x");
    app->createWebView(post);
    auto out = link("https://example.com/", std::nullopt);
    out.request = std::make_shared<fake::FakeActionRequest>("GET example");
    app->createWebView(out);
    app->createWebView(link("javascript:alert(1)", std::nullopt));
    // An action with no URL at all must be ignored without failing.
    NavigationAction none;
    app->createWebView(none);
    // Four windows were asked for and two commands are expected. Comparing the whole list also
    // proves that the javascript: link and the action without a URL did nothing.
    EXPECT_EQ(platform.recorder.commands(),
              (std::vector<std::string>{
                  "web.loadActionRequest(\"https://accounts.google.com/o\", POST name=x)",
                  "openUrl(\"https://example.com/\")"}));
}

// A commit must drop the areas the old page declared, since the new page has declared none yet,
// but zooms depends on the window's state and not on the page.
TEST_F(AppWebTest, CommitEmptiesTheStripsButKeepsZooms) {
    // A page declared areas, and the window became the panel, where a double click does not zoom.
    const Rect bounds = platform.web->bounds();
    // The message comes from the hub's own host and reports the view's present size, with one bar
    // and one hole inside it.
    app->didReceiveScriptMessage(
        platform::ScriptMessage{"quovanTitlebar",
                                platform::FrameInfo{true, *settings.HUB.host},
                                {{"width", bounds.width},
                                 {"height", bounds.height},
                                 {"bars", {{{"x", 0}, {"y", 0}, {"w", 10}, {"h", 10}}}},
                                 {"holes", {{{"x", 1}, {"y", 1}, {"w", 2}, {"h", 2}}}}}});
    platform.main = Screen{{0, 0, 1440, 900}, {0, 80, 1440, 795}};
    app->toggleCollapse();
    // These three checks set the ground: without filled lists and zooms already false, the checks
    // after the commit would pass without proving anything.
    ASSERT_FALSE(app->titleStrips().bars.empty());
    ASSERT_FALSE(app->titleStrips().holes.empty());
    ASSERT_FALSE(app->titleStrips().zooms);
    app->didCommitNavigation();
    EXPECT_TRUE(app->titleStrips().bars.empty());
    EXPECT_TRUE(app->titleStrips().holes.empty());
    EXPECT_FALSE(app->titleStrips().zooms);
}

// Two sheets are open at once, and each answer must reach the callback of its own request, and not
// before that sheet ends.
TEST_F(AppWebTest, OpenPanelAnswersTheChoiceOrNothing) {
    std::vector<std::optional<std::vector<std::string>>> answers;
    auto record = [&](std::optional<std::vector<std::string>> urls) { answers.push_back(urls); };
    app->runOpenPanel({true, false}, record);
    app->runOpenPanel({false, true}, record);
    auto& panels = platform.window->openPanels;
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_TRUE(panels[0].options.allowsMultipleSelection);
    EXPECT_FALSE(panels[0].options.canChooseDirectories);
    EXPECT_FALSE(panels[1].options.allowsMultipleSelection);
    EXPECT_TRUE(panels[1].options.canChooseDirectories);
    EXPECT_TRUE(answers.empty()) << "no answer before the sheet ends";

    // The files are given as b, then a, so the comparison below also shows that the order is
    // passed on unsorted.
    panels[0].done(kModalResponseOK, {"file:///tmp/b", "file:///tmp/a"});
    // Any answer other than OK counts here as a cancel; 0 with an empty list must become nullopt,
    // so that the page can tell it from a choice.
    panels[1].done(0, {});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], (std::vector<std::string>{"file:///tmp/b", "file:///tmp/a"}));
    EXPECT_EQ(answers[1], std::nullopt) << "cancelled means nothing, not an empty list";
}

// The alert only reports that it was closed, while a confirm turns the button into true or false.
// Two confirms are opened so that both answers are seen.
TEST_F(AppWebTest, AlertAndConfirmAnswerWhenTheSheetEnds) {
    int alerted = 0;
    std::vector<bool> confirmed;
    app->runJavaScriptAlert("Saved", [&] { ++alerted; });
    app->runJavaScriptConfirm("Delete?", [&](bool ok) { confirmed.push_back(ok); });
    app->runJavaScriptConfirm("Again?", [&](bool ok) { confirmed.push_back(ok); });
    // All three sheets are requested straight away, in call order. The alert passes no button
    // titles, and the confirms name OK first, which fixes what the return codes below mean.
    EXPECT_EQ(platform.recorder.commands(),
              (std::vector<std::string>{"window.beginAlert(\"Saved\", [])",
                                        "window.beginAlert(\"Delete?\", [\"OK\", \"Cancel\"])",
                                        "window.beginAlert(\"Again?\", [\"OK\", \"Cancel\"])"}));
    EXPECT_EQ(alerted, 0);
    EXPECT_TRUE(confirmed.empty());

    auto& alerts = platform.window->alerts;
    alerts[0].done(1000);
    // The first button is OK and gives true; the code one higher is the second button, Cancel, and
    // gives false.
    alerts[1].done(kAlertFirstButtonReturn);
    alerts[2].done(kAlertFirstButtonReturn + 1);
    EXPECT_EQ(alerted, 1);
    EXPECT_EQ(confirmed, (std::vector<bool>{true, false}));
}

// The host decides, not the other FrameInfo value: the hub is granted with false, and the account
// host gains nothing from true. For that other host, camera and microphone lead to a prompt, but
// display capture is denied outright.
TEST_F(AppWebTest, MediaIsGrantedToTheHubHostOnlyAndRealTimeConnectionsAreOn) {
    EXPECT_EQ(app->requestMediaCapturePermission(FrameInfo{false, "hub.quovan.app"},
                                                 MediaCaptureType::display),
              PermissionDecision::grant);
    EXPECT_EQ(app->requestMediaCapturePermission(FrameInfo{true, "accounts.google.com"},
                                                 MediaCaptureType::cameraAndMicrophone),
              PermissionDecision::prompt);
    EXPECT_EQ(app->requestMediaCapturePermission(FrameInfo{true, "accounts.google.com"},
                                                 MediaCaptureType::display),
              PermissionDecision::deny);
    EXPECT_TRUE(platform.web->configuration.webRtcEnabled);
}

TEST_F(AppWebTest, TheHubAloneMayNotifyAndActivatingANotificationBringsTheAppForwardAsItIs) {
    EXPECT_EQ(platform.web->configuration.notificationOrigins,
              std::vector<std::string>{"https://hub.quovan.app/"});
    EXPECT_TRUE(platform.web->configuration.checksSpelling);

    // From the panel too: forward, never expanded.
    platform.main = Screen{{0, 0, 1440, 900}, {0, 0, 1440, 870}};
    // Collapses the window first, and the recorder is then cleared so that only the commands of
    // the activation are compared.
    app->toggleCollapse();
    ASSERT_TRUE(app->collapsed());
    platform.recorder.clear();
    app->notificationActivated({});
    // The exact list leaves no room for a further window command, and collapsed() is checked again
    // below for the state itself.
    EXPECT_EQ(platform.recorder.commands(),
              (std::vector<std::string>{"window.makeKeyAndOrderFront()",
                                        "app.activateIgnoringOtherApps(true)"}));
    EXPECT_TRUE(app->collapsed());
}

// Downloads, in a real folder.

void touch(const fs::path& path) {
    // Writes a known text, so that a file overwritten by a download can be told from one left
    // alone. The temporary stream closes at the end of the statement, which puts the text on disk.
    std::ofstream(path) << "taken";
}

// Each row fills a fresh folder, asks for a name and compares the full path. The name is claimed
// by creating an empty file, so a caller gets a path that already exists.
TEST_F(AppWebTest, DownloadTakesTheFirstFreeName) {
    struct Row {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::string suggested;
        std::string expected;
    };
    // The number goes in front and the lowest free one wins: with "report.pdf" and "2 report.pdf"
    // present the answer is "1 report.pdf". A folder blocks a name as a file does. Slashes become
    // underscores, so a suggested name cannot climb out of the folder, and ".." falls back to
    // "download", which is taken in that row and so gives "1 download".
    const std::vector<Row> rows = {
        {{}, {}, "report.pdf", "report.pdf"},
        {{"report.pdf"}, {}, "report.pdf", "1 report.pdf"},
        {{"report.pdf", "1 report.pdf"}, {}, "report.pdf", "2 report.pdf"},
        {{"report.pdf", "2 report.pdf"}, {}, "report.pdf", "1 report.pdf"},
        {{"1 report.pdf"}, {}, "report.pdf", "report.pdf"},
        {{}, {"report.pdf"}, "report.pdf", "1 report.pdf"},
        {{"README"}, {}, "README", "1 README"},
        {{}, {}, "../../../.profile", ".._.._.._.profile"},
        {{"download"}, {}, "..", "1 download"},
    };
    for (const auto& row : rows) {
        test::TempDir folder;
        // The slash at the end is deliberate: the expected path is built without it, so the
        // comparison fails if the app puts in a second one.
        platform.downloads = folder.path().string() + "/";
        for (const auto& f : row.files) touch(folder.path() / f);
        for (const auto& d : row.folders) fs::create_directory(folder.path() / d);

        const auto destination = app->decideDownloadDestination(row.suggested);
        ASSERT_TRUE(destination) << row.suggested;
        EXPECT_EQ(*destination, (folder.path() / row.expected).string()) << row.suggested;
        // What was there is untouched; the chosen name now exists and is empty.
        for (const auto& f : row.files) EXPECT_EQ(test::readFile(folder.path() / f), "taken");
        EXPECT_TRUE(fs::is_regular_file(*destination));
        EXPECT_EQ(fs::file_size(*destination), 0u);
        // Ends the download, so that no row leaves one running for the next.
        app->downloadDidEnd(*destination, true);
    }
}

TEST_F(AppWebTest, DownloadsAtOnceNeverShareAName) {
    const auto first = app->decideDownloadDestination("same.zip");
    // The first one's file vanishes (removed by someone) while its download still runs.
    fs::remove(*first);
    // Nothing on disk holds "same.zip" any more, so only the app's own record of running downloads
    // can keep the name taken. Without it both downloads would write to one path.
    const auto second = app->decideDownloadDestination("same.zip");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(fs::path(*first).filename(), "same.zip");
    EXPECT_EQ(fs::path(*second).filename(), "1 same.zip");

    // Once the first ended, its name is free again.
    app->downloadDidEnd(*first, true);
    // The second download still runs under "1 same.zip", which does not stop the first name from
    // being given out again.
    EXPECT_EQ(fs::path(*app->decideDownloadDestination("same.zip")).filename(), "same.zip");
}

// An existence check that follows links calls a dangling link free. Creating the file would then
// write through it to outside/target.txt, so the link itself has to count as a taken name.
TEST_F(AppWebTest, ALinkInDownloadsIsNeverFollowed) {
    const auto outside = downloads.path() / "outside";
    fs::create_directory(outside);
    fs::create_symlink(outside / "target.txt", downloads.path() / "target.txt");  // dangling
    const auto destination = app->decideDownloadDestination("target.txt");
    ASSERT_TRUE(destination);
    EXPECT_EQ(fs::path(*destination).filename(), "1 target.txt");
    // Proves that no file was created at the link's target on the way to the numbered name.
    EXPECT_FALSE(fs::exists(outside / "target.txt"));
}

// Both downloads fail, and what differs is the content: a.bin is still the empty file made to
// claim its name and is removed, while b.bin has 7 bytes and stays.
TEST_F(AppWebTest, AFailedDownloadLeavesNoEmptyFile) {
    const auto failed = app->decideDownloadDestination("a.bin");
    const auto written = app->decideDownloadDestination("b.bin");
    ASSERT_TRUE(failed && written);
    test::writeFile(*written, "partial");
    app->downloadDidEnd(*failed, false);
    app->downloadDidEnd(*written, false);
    EXPECT_FALSE(fs::exists(*failed));
    EXPECT_EQ(test::readFile(*written), "partial") << "data that arrived is kept";
}

// The desktop tells where a finished download went, and its actions open the file or show it in
// its folder; a failed one is told as failed, with nothing to open. A download the app never
// handed a destination tells nothing.
TEST_F(AppWebTest, AnEndedDownloadIsToldOnTheDesktop) {
    const auto done = app->decideDownloadDestination("report.pdf");
    const auto failed = app->decideDownloadDestination("big.iso");
    ASSERT_TRUE(done && failed);
    platform.recorder.clear();
    app->downloadDidEnd(*done, true);
    app->downloadDidEnd(*failed, false);
    // This path was not returned by decideDownloadDestination, so although it is reported as a
    // success, it must add no third notice below.
    app->downloadDidEnd("/elsewhere/never-handed-out", true);
    EXPECT_EQ(platform.recorder.calls,
              (std::vector<std::string>{
                  "showNotice(\"Download finished\", \"report.pdf\", [\"default\"=\"Open\", "
                  "\"open\"=\"Open\", \"show-in-folder\"=\"Show in Folder\"])",
                  "showNotice(\"Download failed\", \"big.iso was not downloaded.\", [])",
              }));

    platform.recorder.clear();
    // The first notice is the finished download's. The platform holds it, so this reference stays
    // good after the App is destroyed further down.
    const auto& activated = platform.notices.front().activated;
    // The click's token stays unused: the notice opens another program, not the window.
    for (const char* action : {"default", "open", "show-in-folder", "something-else"}) {
        activated(action, platform::Activation{"token-of-the-click"});
    }
    // Four actions give three calls: "default" and "open" both open the file, and the unknown
    // action is ignored.
    EXPECT_EQ(platform.recorder.calls, (std::vector<std::string>{
                                           "openFile(\"" + *done + "\")",
                                           "openFile(\"" + *done + "\")",
                                           "showInFolder(\"" + *done + "\")",
                                       }));
    // A click that comes after the App is gone does nothing.
    app.reset();
    // Cleared after the App is gone, so that nothing recorded while it was closing down is taken
    // for an effect of the late click.
    platform.recorder.clear();
    activated("open", {});
    EXPECT_TRUE(platform.recorder.calls.empty());
}

// Only the last folder of the path is made. "Downloads" has an existing parent and is created, but
// "no/such" lacks two levels and the download is cancelled with nullopt, as it is when the
// platform names no folder.
TEST_F(AppWebTest, AMissingDownloadsFolderIsMadeOrTheDownloadIsCancelled) {
    platform.downloads = (downloads.path() / "Downloads").string();
    EXPECT_EQ(app->decideDownloadDestination("x.pdf"),
              (downloads.path() / "Downloads" / "x.pdf").string());

    platform.downloads.reset();
    EXPECT_EQ(app->decideDownloadDestination("x.pdf"), std::nullopt);
    platform.downloads = (downloads.path() / "no" / "such").string();
    EXPECT_EQ(app->decideDownloadDestination("x.pdf"), std::nullopt);
}

}  // namespace
}  // namespace quovan
