// The web content rules end to end: the real app under X against the local test hub, which
// answers as 127.0.0.1 (the hub's host) and as localhost (another host). Clicks and keys come
// from xdotool; what the pages saw comes back through the hub's log.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "desktop/desktop_support.h"
#include "support/process.h"

extern char** environ;

namespace quovan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A background process that is ended (SIGTERM, then SIGKILL) and waited for.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const fs::path& output) {
        pid_ = ::fork();
        if (pid_ == 0) {
            for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
            std::FILE* out = std::fopen(output.c_str(), "w");
            if (out != nullptr) {
                ::dup2(fileno(out), 1);
                ::dup2(fileno(out), 2);
            }
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execve(args[0], args.data(), environ);
            ::_exit(127);
        }
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 50; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout = 15s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return ready();
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines(const fs::path& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

test::Outcome xdotool(std::vector<std::string> args) {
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
        startHub();
    }

    void startHub() {
        const auto portFile = dir_.path() / "hub.out";
        hub_ = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/python3",
                                     std::string(QUOVAN_SOURCE_DIR) + "/tests/hub/server.py",
                                     "--log", (dir_.path() / "hub.log").string()},
            std::map<std::string, std::string>{}, portFile);
        ASSERT_TRUE(waitUntil([&] { return slurp(portFile).find('\n') != std::string::npos; }));
        port_ = std::stoi(slurp(portFile).substr(5));
    }

    std::string hubUrl(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Starts the app on `path` of the hub and waits for its window.
    void launch(const std::string& path) {
        app_ = std::make_unique<Child>(std::vector<std::string>{QUOVAN_TEST_EXE},
                                       test::desktop::appEnvironment(home_, hubUrl(path)),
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
        ASSERT_TRUE(shown) << slurp(dir_.path() / "app.out");
        window_ = found.out.substr(0, found.out.find('\n'));
    }

    void clickMiddle() {
        ASSERT_EQ(xdotool({"mousemove", "--window", window_, "640", "420", "click", "1"}).status,
                  0);
    }

    void key(const std::string& name) { ASSERT_EQ(xdotool({"key", name}).status, 0); }

    std::set<std::string> events() const {
        std::set<std::string> out;
        for (const auto& line : lines(dir_.path() / "hub.log")) {
            const auto record = nlohmann::json::parse(line, nullptr, false);
            if (record.is_object() && record.value("kind", "") == "event") {
                out.insert(record.value("event", ""));
            }
        }
        return out;
    }
    bool saw(const std::string& event) const { return events().contains(event); }
    bool waitFor(const std::string& event) {
        return waitUntil([&] { return saw(event); });
    }

    fs::path openLog() const { return home_ / "opened.txt"; }
    std::vector<std::string> opened() const { return lines(openLog()); }

    // Desktop tests share one display and session bus: they take turns.
    std::optional<test::desktop::DisplayTurn> turn_;
    test::TempDir dir_;
    fs::path home_;
    fs::path downloads_;
    int port_ = 0;
    std::unique_ptr<Child> hub_;
    std::unique_ptr<Child> app_;
    std::string window_;
};

TEST_F(WebE2eTest, AClickOnAnOutsideLinkGoesToTheSystemAndThePageStays) {
    launch("/web/links.html?mode=out");
    ASSERT_TRUE(waitFor("links-loaded-out"));
    clickMiddle();
    const std::string expected =
        "http://localhost:" + std::to_string(port_) + "/web/landing.html?from=click";
    ASSERT_TRUE(waitUntil([&] { return !opened().empty(); }));
    EXPECT_EQ(opened(), std::vector<std::string>{expected});
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(saw("landing-localhost-click")) << "the page stays where it was";
}

TEST_F(WebE2eTest, AClickOnAnOutsideLinkInsideAnEmbeddedFrameLoadsInTheFrame) {
    launch("/web/framelink.html");
    ASSERT_TRUE(waitFor("framelink-loaded"));
    clickMiddle();
    EXPECT_TRUE(waitFor("landing-localhost-framelink"));
    EXPECT_TRUE(opened().empty());
}

TEST_F(WebE2eTest, AScriptNavigationToTheOtherHostStaysInTheView) {
    launch("/web/links.html?mode=script");
    EXPECT_TRUE(waitFor("landing-localhost-script"));
    EXPECT_TRUE(opened().empty());
}

TEST_F(WebE2eTest, WindowOpenToAnInsideHostReplacesThePage) {
    launch("/web/links.html?mode=popup");
    ASSERT_TRUE(waitFor("links-loaded-popup"));
    clickMiddle();
    EXPECT_TRUE(waitFor("landing-127.0.0.1-popup"));
    EXPECT_TRUE(opened().empty());
}

TEST_F(WebE2eTest, AMailtoLinkGoesToTheSystem) {
    launch("/web/links.html?mode=mail");
    ASSERT_TRUE(waitFor("links-loaded-mail"));
    clickMiddle();
    ASSERT_TRUE(waitUntil([&] { return !opened().empty(); }));
    EXPECT_EQ(opened(), std::vector<std::string>{"mailto:someone@example.com"});
}

TEST_F(WebE2eTest, AnAttachmentLandsInDownloadsUnderAFreeName) {
    test::writeFile(downloads_ / "report.txt", "mine");
    launch("/web/links.html?mode=attachment");
    ASSERT_TRUE(waitFor("links-loaded-attachment"));
    clickMiddle();
    const auto landed = downloads_ / "1 report.txt";
    ASSERT_TRUE(waitUntil([&] { return slurp(landed) == "attachment body\n"; }))
        << slurp(dir_.path() / "app.out");
    EXPECT_EQ(slurp(downloads_ / "report.txt"), "mine");
    // Nothing else is left in the folder once the download is done.
    EXPECT_TRUE(waitUntil([&] {
        return std::distance(fs::directory_iterator(downloads_), fs::directory_iterator()) == 2;
    }));
    EXPECT_TRUE(opened().empty());
}

TEST_F(WebE2eTest, ALinkThatAsksToBeDownloadedIsDownloadedWhateverItsHost) {
    launch("/web/links.html?mode=download-out");
    ASSERT_TRUE(waitFor("links-loaded-download-out"));
    clickMiddle();
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& entry : fs::directory_iterator(downloads_)) {
            if (slurp(entry.path()).find("Landed.") != std::string::npos) return true;
        }
        return false;
    })) << slurp(dir_.path() / "app.out");
    EXPECT_TRUE(opened().empty());
    EXPECT_FALSE(saw("landing-localhost-download"));
}

TEST_F(WebE2eTest, TheHubsOwnMessageSetsTheStrips) {
    launch("/web/strips.html?post=press");
    ASSERT_TRUE(waitFor("strips-loaded-127.0.0.1"));
    clickMiddle();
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
        app_->stop();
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
