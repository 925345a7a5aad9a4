// The hub's load failing in ways its page cannot show, on the real app under
// scripts/with-display.sh: a hub that redirects for ever, then answers with a page of its own, then
// sends the app to another host's page and then to an https hub, each with a certificate that is
// refused, for each fault in turn; and an authority the administrator adds to the system's store
// (update-ca-certificates), which the app trusts. The certificates are made here with openssl.
// What the app decided is read where a user reads it: the status item's icon and tool tip, and
// the screenshots of the window's notice (artifacts/). The hub's log says what the app asked for,
// and when.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "desktop/desktop_support.h"

namespace quovan::test::desktop {
namespace {

namespace fs = std::filesystem;

void openssl(const std::vector<std::string>& args) {
    const auto outcome = run("/usr/bin/openssl", args);
    if (outcome.status != 0) {
        throw std::runtime_error("openssl " + args.front() + " failed: " + outcome.err);
    }
}

// A certificate authority of the test's own and the certificates it signs, in `folder`. Its key
// can be thrown away once the certificates are made, before the authority is trusted anywhere.
class TestAuthority {
  public:
    explicit TestAuthority(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder_);
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-days", "2", "-subj", "/CN=Quovan desktop test authority", "-keyout",
                 key().string(), "-out", certificate().string()});
    }
    fs::path certificate() const { return folder_ / "authority.pem"; }

    // Signed by the authority, for the subject alternative name `san` ("IP:127.0.0.1"), valid
    // from now for two days, or in 2020 only when `expired`.
    HubCertificate issue(const std::string& name, const std::string& san, bool expired = false) {
        const HubCertificate made = files(name);
        const fs::path request = folder_ / (name + ".csr");
        const fs::path extensions = folder_ / (name + ".ext");
        openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-subj", "/CN=" + name, "-keyout", made.key.string(), "-out", request.string()});
        writeFile(extensions, "subjectAltName=" + san + "\nextendedKeyUsage=serverAuth\n");
        if (!expired) {
            openssl({"x509", "-req", "-in", request.string(), "-CA", certificate().string(),
                     "-CAkey", key().string(), "-CAcreateserial", "-days", "2", "-extfile",
                     extensions.string(), "-out", made.certificate.string()});
            return made;
        }
        // openssl x509 only signs from now on; its "ca" command takes any dates.
        const fs::path config = folder_ / "ca.cnf";
        writeFile(folder_ / "index.txt", "");
        writeFile(folder_ / "serial", "1000\n");
        writeFile(config,
                  "[ca]\ndefault_ca = test\n[test]\ndatabase = " +
                      (folder_ / "index.txt").string() + "\nnew_certs_dir = " + folder_.string() +
                      "\nserial = " + (folder_ / "serial").string() +
                      "\ndefault_md = sha256\npolicy = any\n[any]\ncommonName = supplied\n");
        openssl({"ca", "-batch", "-config", config.string(), "-startdate", "20200101000000Z",
                 "-enddate", "20200102000000Z", "-in", request.string(), "-keyfile", key().string(),
                 "-cert", certificate().string(), "-extfile", extensions.string(), "-notext",
                 "-out", made.certificate.string()});
        return made;
    }
    // A certificate for 127.0.0.1 that names itself as its issuer.
    HubCertificate selfSigned(const std::string& name) {
        const HubCertificate made = files(name);
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                 "subjectAltName=IP:127.0.0.1", "-keyout", made.key.string(), "-out",
                 made.certificate.string()});
        return made;
    }
    // No more certificates: an authority that has no key signs nothing, wherever it is trusted.
    void forgetKey() { fs::remove(key()); }

  private:
    fs::path key() const { return folder_ / "authority.key"; }
    HubCertificate files(const std::string& name) const {
        return {folder_ / (name + ".pem"), folder_ / (name + ".key")};
    }
    fs::path folder_;
};

// The authority in the system's store while this lives, as an administrator adds one: a file in
// /usr/local/share/ca-certificates, taken in by update-ca-certificates. Taken out again when it
// goes, links and all, also when the test fails; one left by a test that was killed is taken out
// by the next. One test at a time changes the store (a lock of its own).
class SystemAuthority {
  public:
    static constexpr const char* kFolder = "/usr/local/share/ca-certificates";
    static constexpr const char* kName = "quovan-desktop-test";

    // Empty where a test may change the store; else why not.
    static std::string cannot() {
        if (::geteuid() != 0) return "changing the system's certificate store needs root";
        if (!fs::exists("/usr/sbin/update-ca-certificates")) return "no update-ca-certificates";
        if (!fs::is_directory(kFolder)) return std::string("no ") + kFolder;
        return "";
    }

    explicit SystemAuthority(const fs::path& authority) {
        lock_ = ::open("/tmp/quovan-ca-store.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_ >= 0) {
            while (::flock(lock_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
        takeOut();  // one a killed test left
        before_ = snapshot();
        fs::copy_file(authority, file(), fs::copy_options::overwrite_existing);
        fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read);
        update();
    }
    ~SystemAuthority() {
        takeOut();
        if (lock_ >= 0) ::close(lock_);
    }
    SystemAuthority(const SystemAuthority&) = delete;
    SystemAuthority& operator=(const SystemAuthority&) = delete;

    // The store as programs read it: the bundle, and every link in /etc/ssl/certs.
    static std::string snapshot() {
        std::vector<std::string> lines;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator("/etc/ssl/certs", ignored)) {
            lines.push_back(entry.path().filename().string() + " -> " +
                            fs::read_symlink(entry.path(), ignored).string());
        }
        std::sort(lines.begin(), lines.end());
        std::string out = readFile("/etc/ssl/certs/ca-certificates.crt");
        for (const auto& line : lines) out += line + "\n";
        return out;
    }

    // Takes the authority out again, while the store is still this test's alone, and answers
    // whether the store is as it was before.
    bool takeOutAndCompare() {
        takeOut();
        return snapshot() == before_;
    }

    // Whether the store's bundle holds the authority now.
    bool trusted(const fs::path& authority) const {
        return readFile("/etc/ssl/certs/ca-certificates.crt").find(readFile(authority)) !=
               std::string::npos;
    }

  private:
    static fs::path file() { return fs::path(kFolder) / (std::string(kName) + ".crt"); }
    static void update() { run("/usr/sbin/update-ca-certificates", {}); }
    // update-ca-certificates drops a removed file from the bundle but leaves its links in
    // /etc/ssl/certs (its name and its hash), which point nowhere then: those go too.
    static void takeOut() {
        std::error_code ignored;
        if (!fs::exists(file())) return;
        fs::remove(file(), ignored);
        const std::string pem = std::string(kName) + ".pem";
        for (const auto& entry : fs::directory_iterator("/etc/ssl/certs", ignored)) {
            if (!entry.is_symlink()) continue;
            const auto target = fs::read_symlink(entry.path(), ignored);
            if (target == pem || target == file()) fs::remove(entry.path(), ignored);
        }
        update();
    }
    int lock_ = -1;
    std::string before_;
};

// A bus the app takes for the system bus, with a stand-in for the login manager on it, which
// says the computer went to sleep and woke when asked.
class SystemBus {
  public:
    explicit SystemBus(const fs::path& folder)
        : bus_(folder, {}, "unix:path=" + (folder / "system_bus_socket").string()) {
        if (bus_.address().empty())
            throw std::runtime_error("the stand-in system bus did not start");
        log_ = folder / "login.jsonl";
        login_.emplace(QUOVAN_DESKTOP_SERVICES, std::vector<std::string>{log_.string(), "--login1"},
                       std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", address()}},
                       folder / "login.out");
        if (!waitUntil([&] { return !recordsWith(log_, "ready").empty(); }, 10s)) {
            throw std::runtime_error("the login manager's stand-in did not start");
        }
    }
    const std::string& address() const { return bus_.address(); }
    // The computer goes to sleep and wakes.
    void wake() { ::kill(login_->pid(), SIGHUP); }

  private:
    PrivateBus bus_;
    std::optional<Background> login_;
    fs::path log_;
};

class LoadFailureTest : public ::testing::Test {
  protected:
    bool waitForNote(AppRun& app, const std::string& note, std::chrono::milliseconds limit = 30s) {
        return waitUntil(
            [&] {
                return statusToolTip(app).find("Quovan Hub \u2014 " + note) != std::string::npos;
            },
            limit);
    }
    // Reload until the notice names `note`. The engine tells a refused handshake as a cancelled
    // load at times (no certificate error given, nothing shown): the window keeps what it showed,
    // and the user's next try names the fault.
    bool reloadUntilNote(AppRun& app, const std::string& note) {
        for (int press = 0; press < 3; ++press) {
            pressReload();
            if (waitForNote(app, note, 10s)) return true;
        }
        return false;
    }
    // Reload, as the user presses it: the window's Ctrl+R.
    void pressReload() {
        const auto windows = findWindows();
        ASSERT_FALSE(windows.empty());
        xdotool({"windowactivate", "--sync", windows.front()});
        xdotool({"key", "--clearmodifiers", "ctrl+r"});
    }

    DisplayTurn turn;
    TempDir dir;
    fs::path home = dir.path() / "home";
};

TEST_F(LoadFailureTest, ARedirectLoopThenPagesOfItsOwnThenACertificateRefusedForEachFault) {
    SystemBus system(dir.path() / "system-bus");
    TestAuthority authority(dir.path() / "authority");
    const HubCertificate unknownIssuer = authority.issue("unknown-issuer", "IP:127.0.0.1");
    const HubCertificate selfSigned = authority.selfSigned("self-signed");

    // The hub redirects /flaky to itself for ever.
    Hub hub(dir.path() / "hub");
    AppRun app(
        home, hub, "app",
        {{"QUOVAN_TEST_HUB", hub.url() + "flaky"}, {"DBUS_SYSTEM_BUS_ADDRESS", system.address()}});
    ASSERT_TRUE(waitForNote(app, "not available: too many redirections")) << statusToolTip(app);
    EXPECT_EQ(statusItemProperty(app.process().pid(), "IconName"), kOfflineStatusIcon);
    screenshot("redirect-loop-notice.png");
    // One try, given up after the engine's twenty redirections; the next comes only later.
    const auto firstTry = hub.requests("/flaky").size();
    EXPECT_EQ(firstTry, 21u);

    // The hub answers with a page of its own (a 503 with its own text): the user's Reload shows
    // it, as it came.
    hub.get("/set-flaky?answer=unavailable");
    pressReload();
    ASSERT_TRUE(waitUntil([&] { return hub.eventCount("unavailable-page") >= 1; }, 30s))
        << "the hub's own page was not shown";
    EXPECT_TRUE(waitForStatusIcon(app, kStatusIcon, 5s));
    EXPECT_EQ(statusToolTip(app).find("not available"), std::string::npos) << statusToolTip(app);
    EXPECT_EQ(hub.requests("/flaky").size(), firstTry + 1) << "tried again in a loop";
    screenshot("hub-own-unavailable-page.png");

    // Then its own page again, with a count.
    hub.get("/set-flaky?answer=page");
    hub.setUnread("3");
    pressReload();
    ASSERT_TRUE(waitUntil(
        [&] { return statusItemProperty(app.process().pid(), "Title") == "Quovan Hub 3"; }, 30s));

    // The hub's page is sent on to another host (localhost) whose certificate is refused: the
    // app says so over the hub's page, which stays there, still counted, and nothing tries that
    // host again. (The engine's own error page would have taken the page's place, and the count
    // with it, at the next poll.)
    const int port = freePort();
    std::optional<Hub> secure;
    secure.emplace(dir.path() / "unknown-issuer", port, unknownIssuer);
    hub.get("/set-flaky?answer=redirect:https://localhost:" + std::to_string(port) + "/");
    pressReload();
    ASSERT_TRUE(waitUntil([&] { return secure->handshakes(false) >= 1; }, 30s));
    screenshot("certificate-other-host-page-notice.png");
    // The engine's one try may take two handshakes (it asks again once when refused so).
    std::this_thread::sleep_for(1s);
    const int triedOnce = secure->handshakes(false);
    EXPECT_LE(triedOnce, 2);
    std::this_thread::sleep_for(5s);  // a poll, and the offline waits' first two tries
    EXPECT_EQ(statusItemProperty(app.process().pid(), "Title"), "Quovan Hub 3");
    EXPECT_EQ(statusItemProperty(app.process().pid(), "IconName"), kStatusIcon);
    EXPECT_EQ(secure->handshakes(false), triedOnce) << "another host's page was tried again";

    // Now the hub itself moves to that https hub, whose authority this computer does not know.
    hub.get("/set-flaky?answer=redirect:" + secure->url());
    ASSERT_TRUE(reloadUntilNote(app, "not available: certificate from an unknown authority"))
        << statusToolTip(app);
    EXPECT_EQ(statusItemProperty(app.process().pid(), "IconName"), kOfflineStatusIcon);
    EXPECT_EQ(statusItemProperty(app.process().pid(), "Title"), "Quovan Hub");
    EXPECT_EQ(secure->handshakes(true), 0) << "the connection was made";
    screenshot("certificate-unknown-authority-notice.png");
    // Not tried again on a timer: the offline waits would have tried twice in these 6 seconds.
    ASSERT_TRUE(waitUntil([&] { return secure->handshakes(false) >= 2; }, 5s));
    const int refused = secure->handshakes(false);
    std::this_thread::sleep_for(6s);
    EXPECT_EQ(secure->handshakes(false), refused) << "the certificate was tried in a loop";

    // The hub gets a certificate that signs itself; the computer sleeps and wakes: a try, and
    // the notice names the new fault. (Asked again until the app hears the first wake-up: it
    // takes the system bus only once it waits for one.)
    secure.emplace(dir.path() / "self-signed", port, selfSigned);
    ASSERT_TRUE(waitUntil(
        [&] {
            system.wake();
            return secure->handshakes(false) >= 1;
        },
        30s, 1s))
        << "a wake-up did not try the hub again";
    // As with Reload, a try the engine tells as cancelled leaves the notice as it was; the next
    // wake-up's names the fault.
    bool named = false;
    for (int wake = 0; wake < 3 && !named; ++wake) {
        if (wake > 0) system.wake();
        named = waitForNote(app, "not available: self-signed certificate", 10s);
    }
    EXPECT_TRUE(named) << statusToolTip(app);
    EXPECT_EQ(secure->handshakes(true), 0);
    EXPECT_TRUE(secure->requests("/").empty());
    screenshot("certificate-self-signed-notice.png");
    EXPECT_EQ(app.quit(), 0);
}

TEST_F(LoadFailureTest, AnAuthorityAddedToTheSystemIsTrustedAndItsFaultyCertificatesAreNot) {
    if (const auto why = SystemAuthority::cannot(); !why.empty()) GTEST_SKIP() << why;
    TestAuthority authority(dir.path() / "authority");
    const HubCertificate good = authority.issue("hub", "IP:127.0.0.1");
    const HubCertificate expired = authority.issue("expired", "IP:127.0.0.1", true);
    const HubCertificate otherHost = authority.issue("other-host", "DNS:other.example");
    authority.forgetKey();

    const int port = freePort();
    std::optional<Hub> hub;
    {
        // The administrator adds the authority, then the app starts: the hub loads. (A running
        // app trusts it from its next try on Debian 12, but only once started again on Debian
        // 13, whose TLS library keeps the store it read: as every other program there.)
        SystemAuthority installed(authority.certificate());
        ASSERT_TRUE(installed.trusted(authority.certificate()));
        hub.emplace(dir.path() / "hub-before", port, good);
        AppRun app(home, *hub);
        ASSERT_TRUE(waitUntil([&] { return hub->eventCount("loaded") >= 1; }, 30s))
            << "the hub's page did not load with its authority trusted: " << statusToolTip(app);
        EXPECT_TRUE(waitForStatusIcon(app, kStatusIcon, 5s));

        // The same authority's certificates that are wrong stay refused, each for its fault.
        const struct {
            const char* name;
            HubCertificate certificate;
            const char* note;
        } faults[] = {
            {"expired", expired, "not available: expired certificate"},
            {"other-host", otherHost, "not available: certificate for another host"},
        };
        for (const auto& fault : faults) {
            SCOPED_TRACE(fault.name);
            hub.emplace(dir.path() / fault.name, port, fault.certificate);
            EXPECT_TRUE(reloadUntilNote(app, fault.note)) << statusToolTip(app);
            EXPECT_EQ(statusItemProperty(app.process().pid(), "IconName"), kOfflineStatusIcon);
            EXPECT_EQ(hub->handshakes(true), 0) << "the connection was made";
            screenshot(std::string("certificate-") + fault.name + "-notice.png");
        }

        // Its right certificate again: the hub is back.
        hub.emplace(dir.path() / "hub-after", port, good);
        pressReload();
        ASSERT_TRUE(waitUntil([&] { return hub->eventCount("loaded") >= 1; }, 30s));
        EXPECT_TRUE(waitForStatusIcon(app, kStatusIcon, 5s));
        EXPECT_EQ(app.quit(), 0);
        // The store is as it was (compared while no other run of the tests may change it).
        EXPECT_TRUE(installed.takeOutAndCompare());
    }
}

}  // namespace
}  // namespace quovan::test::desktop
