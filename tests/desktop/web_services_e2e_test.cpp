// The web content and the desktop's services end to end: the light or dark style, the notices of
// downloads, the hub's media, and the web features the engine offers (fixture: web_fixture.h).

#include "desktop/web_fixture.h"

namespace quovan {
namespace {

// The Settings portal and the file manager, played by quovan-desktop-services.
class DesktopServices {
  public:
    DesktopServices(const fs::path& folder, const std::vector<std::string>& args)
        : log_(folder / "services.jsonl") {
        std::vector<std::string> all{log_.string()};
        all.insert(all.end(), args.begin(), args.end());
        process_.emplace(QUOVAN_DESKTOP_SERVICES, all, std::map<std::string, std::string>{},
                         folder / "services.out");
    }
    bool ready() const {
        return waitUntil([&] { return !find("ready").empty(); });
    }
    std::vector<nlohmann::json> find(const std::string& key) const {
        return test::desktop::recordsWith(log_, key);
    }
    void prefer(bool dark) { ::kill(process_->pid(), dark ? SIGUSR1 : SIGUSR2); }
    void stop() { process_.reset(); }

  private:
    fs::path log_;
    std::optional<test::desktop::Background> process_;
};

class DesktopStyleE2eTest : public WebE2eTest {
  protected:
    // The header bar's mean brightness (0 to 255), read off a screenshot: a band across its top,
    // clear of the window's edge.
    double headerBrightness(const std::string& name) const {
        const auto frame = test::desktop::geometryOf(window_);
        if (!frame) return -1;
        const fs::path shot = dir_.path() / (name + ".png");
        test::run("/usr/bin/import", {"-window", "root", shot.string()});
        test::desktop::screenshot(name + ".png");
        const auto image = test::desktop::readImage(shot);
        if (!image) return -1;
        double sum = 0;
        int count = 0;
        for (int y = frame->y + 6; y < frame->y + 30 && y < image->height; ++y) {
            for (int x = frame->x + 10; x < frame->x + frame->width - 10 && x < image->width; ++x) {
                const auto* p = image->at(x, y);
                sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
                ++count;
            }
        }
        return count > 0 ? sum / count : -1;
    }
    bool headerIsDark(const std::string& name) {
        return waitUntil(
            [&] { return headerBrightness(name) >= 0 && headerBrightness(name) < 110; });
    }
    bool headerIsLight(const std::string& name) {
        return waitUntil([&] { return headerBrightness(name) > 150; });
    }
    // The page's answers to matchMedia('(prefers-color-scheme: dark)'), in order.
    std::vector<std::string> schemes() const {
        std::vector<std::string> out;
        for (const auto& record : hub_->records()) {
            const auto event = record.value("event", "");
            if (event.rfind("scheme-", 0) == 0) out.push_back(event);
        }
        return out;
    }
    // A theme set for the whole test run must not decide for the app here.
    std::map<std::string, std::string> noTheme() const { return {{"GTK_THEME", ""}}; }
};

// The portal's word before the start, then two changes while the app runs: the header bar and the
// page's media query follow each at once.
TEST_F(DesktopStyleE2eTest, TheWindowAndThePageFollowThePortalsColourScheme) {
    DesktopServices portal(dir_.path(), {"--portal", "1"});
    ASSERT_TRUE(portal.ready());
    ASSERT_NO_FATAL_FAILURE(launch("/web/scheme.html", noTheme()));
    ASSERT_TRUE(waitFor("scheme-dark-1")) << events();
    EXPECT_TRUE(headerIsDark("style-portal-dark"));
    EXPECT_FALSE(portal.find("method").empty());

    portal.prefer(false);
    EXPECT_TRUE(waitFor("scheme-light-2")) << events();
    EXPECT_TRUE(headerIsLight("style-portal-light"));

    portal.prefer(true);
    EXPECT_TRUE(waitFor("scheme-dark-3")) << events();
    EXPECT_TRUE(headerIsDark("style-portal-dark-again"));
    EXPECT_EQ(schemes(),
              (std::vector<std::string>{"scheme-dark-1", "scheme-light-2", "scheme-dark-3"}));
}

// A portal before version 2 (Read only) is read too.
TEST_F(DesktopStyleE2eTest, AnOlderPortalIsReadToo) {
    DesktopServices portal(dir_.path(), {"--portal", "1", "--portal-v1"});
    ASSERT_TRUE(portal.ready());
    ASSERT_NO_FATAL_FAILURE(launch("/web/scheme.html", noTheme()));
    EXPECT_TRUE(waitFor("scheme-dark-1")) << events();
    EXPECT_TRUE(headerIsDark("style-portal-v1-dark"));
}

// Without a portal, GNOME's own setting (here in GSettings' key file) decides, also when it
// changes while the app runs.
TEST_F(DesktopStyleE2eTest, WithoutAPortalGnomesSettingDecides) {
    const fs::path keyfile = home_ / "config" / "glib-2.0" / "settings" / "keyfile";
    fs::create_directories(keyfile.parent_path());
    test::writeFile(keyfile, "[org/gnome/desktop/interface]\ncolor-scheme='prefer-dark'\n");
    auto environment = noTheme();
    environment["GSETTINGS_BACKEND"] = "keyfile";
    ASSERT_NO_FATAL_FAILURE(launch("/web/scheme.html", environment));
    ASSERT_TRUE(waitFor("scheme-dark-1")) << events();
    EXPECT_TRUE(headerIsDark("style-gnome-dark"));

    test::writeFile(keyfile, "[org/gnome/desktop/interface]\ncolor-scheme='prefer-light'\n");
    EXPECT_TRUE(waitFor("scheme-light-2")) << events();
    EXPECT_TRUE(headerIsLight("style-gnome-light"));
}

// A theme the user named for GTK wins over the portal, for the window and the page alike.
TEST_F(DesktopStyleE2eTest, AThemeTheUserSetWins) {
    DesktopServices portal(dir_.path(), {"--portal", "1"});
    ASSERT_TRUE(portal.ready());
    ASSERT_NO_FATAL_FAILURE(launch("/web/scheme.html", {{"GTK_THEME", "Adwaita"}}));
    ASSERT_TRUE(waitFor("scheme-light-1")) << events();
    EXPECT_TRUE(headerIsLight("style-user-theme"));
    portal.prefer(true);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(schemes(), std::vector<std::string>{"scheme-light-1"});
}

// A finished download is told on the desktop with its name; "Open" hands the file to its
// default application, "Show in Folder" to the file manager, or opens the folder where no file
// manager answers. A broken download is told as failed.
TEST_F(WebE2eTest, AFinishedDownloadIsToldWithOpenAndShowInFolder) {
    NotificationService notifications(dir_.path());
    ASSERT_TRUE(notifications.ready());
    DesktopServices fileManager(dir_.path(), {"--file-manager"});
    ASSERT_TRUE(fileManager.ready());
    ASSERT_NO_FATAL_FAILURE(
        launchAndClick("/web/links.html?mode=attachment", "links-loaded-attachment"));
    ASSERT_TRUE(waitUntil([&] { return !notifications.notified("Download finished").empty(); }))
        << test::readFile(dir_.path() / "app.out");
    auto shown = notifications.notified("Download finished").back();
    EXPECT_EQ(shown["body"], "report.txt");
    EXPECT_EQ(shown["app"], "Quovan Hub");
    EXPECT_EQ(shown["actions"], (nlohmann::json{"default", "Open", "open", "Open", "show-in-folder",
                                                "Show in Folder"}));
    EXPECT_EQ(test::readFile(downloads_ / "report.txt"), "attachment body\n")
        << "told once the file is whole";
    const std::string fileUri = "file://" + (downloads_ / "report.txt").string();
    notifications.choose("open");
    EXPECT_TRUE(waitUntil([&] { return opened() == std::vector<std::string>{fileUri}; }));

    clickMiddle();  // a second download: "1 report.txt"
    ASSERT_TRUE(waitUntil([&] { return notifications.notified("Download finished").size() == 2; }));
    EXPECT_EQ(notifications.notified("Download finished").back()["body"], "1 report.txt");
    notifications.choose("show-in-folder");
    ASSERT_TRUE(waitUntil([&] { return !fileManager.find("uris").empty(); }));
    EXPECT_EQ(fileManager.find("uris").front()["method"], "ShowItems");
    EXPECT_EQ(fileManager.find("uris").front()["uris"],
              nlohmann::json{"file://" + (downloads_ / "1%20report.txt").string()});

    fileManager.stop();  // no file manager: the folder opens
    clickMiddle();
    ASSERT_TRUE(waitUntil([&] { return notifications.notified("Download finished").size() == 3; }));
    notifications.choose("show-in-folder");
    EXPECT_TRUE(waitUntil([&] {
        return opened() == std::vector<std::string>{fileUri, "file://" + downloads_.string()};
    })) << test::readFile(openLog());
    EXPECT_EQ(visibleWindows(), 1) << "no dialog";
}

TEST_F(WebE2eTest, AFailedDownloadIsToldAsFailed) {
    NotificationService notifications(dir_.path());
    ASSERT_TRUE(notifications.ready());
    ASSERT_NO_FATAL_FAILURE(launchAndClick("/web/links.html?mode=broken", "links-loaded-broken"));
    ASSERT_TRUE(waitUntil([&] { return !notifications.notified("Download failed").empty(); }, 30s))
        << test::readFile(dir_.path() / "app.out");
    const auto shown = notifications.notified("Download failed").front();
    EXPECT_EQ(shown["body"], "big.iso was not downloaded.");
    EXPECT_TRUE(notifications.notified("Download finished").empty());
    EXPECT_EQ(visibleWindows(), 1) << "no dialog";
}

// An AAC recording (.m4a), as the hub's voice memos are, plays in the page on the user's click:
// made here with GStreamer's tools where they can encode AAC, else the checked-in one.
TEST_F(WebE2eTest, AnAacRecordingPlaysInThePage) {
    const fs::path media = dir_.path() / "media";
    fs::create_directories(media);
    const fs::path memo = media / "memo.m4a";
    const auto made = test::run(
        "/usr/bin/timeout",
        {"60", "gst-launch-1.0", "-q", "audiotestsrc", "num-buffers=150", "!", "audioconvert", "!",
         "avenc_aac", "!", "mp4mux", "!", "filesink", "location=" + memo.string()});
    if (made.status != 0 || !fs::exists(memo) || fs::file_size(memo) == 0) {
        fs::copy_file(fs::path(QUOVAN_SOURCE_DIR) / "tests" / "hub" / "media" / "memo.m4a", memo,
                      fs::copy_options::overwrite_existing);
    }
    // WebKit's stand-in capture devices take the place of the audio output too: none here.
    ASSERT_NO_FATAL_FAILURE(
        launch("/web/audio.html?src=/media/memo.m4a", {{"QUOVAN_TEST_MOCK_CAPTURE", ""}}));
    ASSERT_TRUE(waitFor("audio-loaded"));
    clickMiddle();
    EXPECT_TRUE(waitFor("can-aac-probably")) << events();
    EXPECT_TRUE(waitFor("audio-playing")) << events();
    EXPECT_TRUE(waitFor("audio-advanced")) << events();
    std::cout << "canPlayType: " << events();
}

}  // namespace
}  // namespace quovan

namespace quovan {
namespace {

// Whether GStreamer has the element here (its registry, as the app's engine reads it).
bool gstreamerHas(const std::string& element) {
    return test::run("/usr/bin/timeout", {"60", "gst-inspect-1.0", "--exists", element}).status ==
           0;
}

// What this build of WebKitGTK offers the hub (README, "Web features"), measured in the app on
// tests/hub/pages/web/features.html: what works, and what depends on the engine and its plugins.

TEST_F(WebE2eTest, TheWebFeaturesTheReadmeNames) {
    ASSERT_NO_FATAL_FAILURE(launch("/web/features.html"));  // with stand-in camera and microphone
    ASSERT_TRUE(waitFor("feature-loaded-yes")) << events();
    for (const char* feature :
         {"feature-notification-granted", "feature-webgl2-yes", "feature-camera-microphone-yes",
          "feature-indexeddb-yes", "feature-serviceworker-yes", "feature-can-aac-probably",
          "feature-can-h264-probably", "feature-can-vp9-probably", "feature-can-opus-probably"}) {
        EXPECT_TRUE(saw(feature)) << feature << "\n" << events();
    }
    // What depends on the engine's build and the GStreamer plugins installed is reported, not
    // assumed: WebRTC (compiled in or out) and recording. WebKit's recorder builds on
    // uritranscodebin and needs an AAC encoder of usable rank (voaacenc), both in plugins-bad,
    // which scripts/setup.sh installs and the package recommends: where they are, a memo records.
    const auto answer = [&](const std::string& feature) {
        const std::string prefix = "feature-" + feature + "-";
        std::string found;
        waitUntil([&] {
            for (const auto& record : hub_->records()) {
                const std::string event = record.value("event", "");
                if (event.starts_with(prefix)) found = event.substr(prefix.size());
            }
            return !found.empty();
        });
        return found;
    };
    const std::string webrtc = answer("webrtc"), recorder = answer("mediarecorder");
    std::cout << "[measured] WebRTC (RTCPeerConnection): " << webrtc
              << "; MediaRecorder, a second of the microphone: " << recorder << "\n";
    EXPECT_TRUE(webrtc == "yes" || webrtc == "no") << webrtc;
    EXPECT_FALSE(recorder.empty()) << "the recorder never answered\n" << events();
    if (gstreamerHas("uritranscodebin") && gstreamerHas("voaacenc")) {
        EXPECT_TRUE(recorder.starts_with("yes ")) << recorder;
    }
    app_->stop(SIGTERM, 5s);

    // Playback, the clipboard and printing, on the user's click, with the real audio output.
    const fs::path media = dir_.path() / "media";
    fs::create_directories(media);
    std::vector<std::string> played;
    const std::vector<std::pair<std::string, std::vector<std::string>>> encodings = {
        {"clip.webm",
         {"videotestsrc", "num-buffers=60", "!", "vp9enc", "deadline=1", "!", "webmmux"}},
        {"memo.ogg",
         {"audiotestsrc", "num-buffers=100", "!", "audioconvert", "!", "audioresample", "!",
          "opusenc", "!", "oggmux"}},
    };
    for (const auto& [name, pipeline] : encodings) {
        std::vector<std::string> args{"60", "gst-launch-1.0", "-q"};
        args.insert(args.end(), pipeline.begin(), pipeline.end());
        args.insert(args.end(), {"!", "filesink", "location=" + (media / name).string()});
        if (test::run("/usr/bin/timeout", args).status == 0) played.push_back(name);
    }
    std::string list;
    for (const auto& name : played) list += (list.empty() ? "" : ",") + name;
    // Clicked once this start's page has loaded, not the first one's.
    const int loaded = hub_->eventCount("feature-loaded-yes");
    ASSERT_NO_FATAL_FAILURE(
        launch("/web/features.html?media=" + list, {{"QUOVAN_TEST_MOCK_CAPTURE", ""}}));
    ASSERT_TRUE(waitUntil([&] { return hub_->eventCount("feature-loaded-yes") > loaded; }))
        << events();
    clickMiddle();
    EXPECT_TRUE(waitFor("feature-clipboard-read-yes")) << events();
    for (const auto& name : played) {
        EXPECT_TRUE(waitFor("feature-playing-" + name + "-yes")) << events();
    }
    ASSERT_TRUE(waitFor("feature-print-asked"));
    EXPECT_TRUE(waitUntil([&] { return visibleWindows() == 2; })) << "the print dialog";
    key("Escape");
    std::cout << events();
}

// Seconds of sound in `file`, as GStreamer decodes it (to 48 kHz mono, 16 bits); 0 when nothing
// decodes.
double decodedSeconds(const fs::path& file) {
    const auto decoded =
        test::run("/usr/bin/timeout",
                  {"60", "gst-launch-1.0", "-q", "filesrc", "location=" + file.string(), "!",
                   "decodebin", "!", "audioconvert", "!", "audioresample", "!",
                   "audio/x-raw,format=S16LE,channels=1,rate=48000", "!", "fdsink", "fd=1"});
    return double(decoded.out.size()) / (2 * 48000);
}

// The hub's page records the microphone (the engine's stand-in) without a question, one voice
// memo after another as the engine's default format gives them, and each file decodes to the time
// between start() and stop(): the engine, left alone, often hands over a file whose ending (or all
// of it but the header) is missing. A page of another host gets the app's question, and "Don't
// Allow" refuses it the microphone.
TEST_F(WebE2eTest, TheHubsRecordingsKeepTheirEndingAndAnotherHostIsRefusedTheMicrophone) {
    if (!gstreamerHas("uritranscodebin") || !gstreamerHas("voaacenc")) {
        GTEST_SKIP() << "the engine cannot record here: no uritranscodebin or voaacenc";
    }
    constexpr int kCount = 8;
    ASSERT_NO_FATAL_FAILURE(
        launch("/web/recorder.html?count=" + std::to_string(kCount) + "&seconds=1"));
    ASSERT_TRUE(waitFor("recorder-loaded-127.0.0.1")) << events();
    ASSERT_TRUE(waitUntil([&] { return saw("recorder-done-127.0.0.1"); }, 60s)) << events();
    EXPECT_EQ(visibleWindows(), 1) << "no question for the hub";
    int reported = 0;
    for (const auto& record : hub_->records()) {
        // recording-<n>-<bytes>-<ms from start() to stop()>-<file name>-<type>
        const std::string event = record.value("event", "");
        if (!event.starts_with("recording-")) continue;
        std::istringstream fields(event.substr(std::string("recording-").size()));
        int n = -1;
        long bytes = 0, ms = 0;
        char dash = 0;
        std::string name;
        fields >> n >> dash >> bytes >> dash >> ms >> dash;
        std::getline(fields, name, '-');
        ++reported;
        const double asked = ms / 1000.0,
                     decoded = decodedSeconds(dir_.path() / "recordings" / name);
        std::cout << "[measured] " << name << ": " << bytes << " bytes, " << decoded
                  << " s decoded of " << asked << " s\n";
        // The bench holds the tenth of a second; here a loaded machine may start a recording
        // late (the first of a page's process starts 0.1 s late on an idle one). A lost ending is
        // all of a one-second recording but its header.
        EXPECT_GT(decoded, asked - 0.4) << event;
        EXPECT_LT(decoded, asked + 0.2) << event;
    }
    EXPECT_EQ(reported, kCount) << events();
    app_->stop(SIGTERM, 5s);

    ASSERT_NO_FATAL_FAILURE(launch("/web/links.html?mode=script&path=/web/recorder.html"));
    ASSERT_TRUE(waitFor("recorder-loaded-localhost")) << events();
    ASSERT_TRUE(waitUntil([&] { return visibleWindows() >= 2; })) << "the app's question";
    EXPECT_FALSE(saw("recording-0-"));
    key("Escape");  // "Don't Allow"
    EXPECT_TRUE(waitFor("recorder-refused-localhost-NotAllowedError")) << events();
    EXPECT_FALSE(saw("recorder-done-localhost"));
}

}  // namespace
}  // namespace quovan
