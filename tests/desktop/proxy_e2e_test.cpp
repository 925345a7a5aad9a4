// A company proxy end to end: the environment's proxies and GNOME's settings carry the hub's
// page and its downloads, and a proxy that asks for a password is answered in the app's own
// dialog, with the password found nowhere afterwards; the hub's own HTTP sign-in gets the same
// dialog, another host's none (fixture: web_fixture.h). The hub is
// reached as hub.test, a name that resolves nowhere: its page can only come through a proxy,
// which tests/hub/proxy.py plays and logs.

#include "desktop/web_fixture.h"

namespace quovan {
namespace {

constexpr const char* kUser = "ann";
constexpr const char* kPassword = "Quovan-Pw-7341-Xq";
constexpr const char* kRealm = "Quovan Test Proxy";

// tests/hub/proxy.py on a free port, forwarding hub.test and secure.test to the hub.
class TestProxy {
  public:
    TestProxy(const fs::path& folder, const std::string& name, int hubPort,
              const std::string& credentials = "")
        : log_(folder / (name + ".jsonl")) {
        const fs::path out = folder / (name + ".out");
        // The credentials go in the environment: in no file and on no command line.
        process_.emplace(
            "/usr/bin/python3",
            std::vector<std::string>{QUOVAN_SOURCE_DIR "/tests/hub/proxy.py", "--log",
                                     log_.string(), "--realm", kRealm, "--map",
                                     "hub.test=" + std::to_string(hubPort), "--map",
                                     "secure.test=" + std::to_string(hubPort)},
            std::map<std::string, std::string>{{"QUOVAN_PROXY_CREDENTIALS", credentials}}, out);
        waitUntil([&] {
            std::istringstream words(test::readFile(out));
            std::string word;
            return words >> word && word == "PORT" && words >> port_;
        });
        if (port_ == 0) ADD_FAILURE() << "the proxy did not start: " << test::readFile(out);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // What passed through, one record a request: method, target, host, path, authorization.
    std::vector<nlohmann::json> requests() const {
        return test::desktop::recordsWith(log_, "kind");
    }
    bool saw(const std::string& host, const std::string& path,
             const std::string& authorization = "") const {
        for (const auto& r : requests()) {
            if (r.value("host", "") == host && r["path"].is_string() &&
                r["path"].get<std::string>().starts_with(path) &&
                (authorization.empty() || r.value("authorization", "") == authorization)) {
                return true;
            }
        }
        return false;
    }
    bool sawConnectTo(const std::string& host) const {
        for (const auto& r : requests()) {
            if (r.value("method", "") == "CONNECT" && r.value("host", "") == host) return true;
        }
        return false;
    }
    bool sawHost(const std::string& host) const {
        for (const auto& r : requests()) {
            if (r.value("host", "") == host) return true;
        }
        return false;
    }
    std::string log() const { return test::readFile(log_); }

  private:
    fs::path log_;
    int port_ = 0;
    std::optional<test::desktop::Background> process_;
};

std::string base64(const std::string& in) {
    static const char* const digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        unsigned n = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
        if (i + 2 < in.size()) n |= static_cast<unsigned char>(in[i + 2]);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < in.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? digits[n & 63] : '=';
    }
    return out;
}

// Every file under `folder` (recursively, links not followed) whose bytes hold one of `needles`.
std::vector<std::string> filesHolding(const fs::path& folder,
                                      const std::vector<std::string>& needles) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(
             folder, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
        const std::string bytes = test::readFile(it->path());
        for (const auto& needle : needles) {
            if (bytes.find(needle) != std::string::npos) found.push_back(it->path().string());
        }
    }
    return found;
}

class ProxyE2eTest : public WebE2eTest {
  protected:
    std::string hub(const std::string& path) const {
        return "http://hub.test:" + std::to_string(hub_->port()) + path;
    }
    // The app on the proxied page, with no desktop's settings unless `overrides` give one.
    void launchProxied(std::map<std::string, std::string> overrides) {
        overrides["QUOVAN_TEST_HUB"] = hub("/web/proxied.html");
        overrides.try_emplace("XDG_CURRENT_DESKTOP", "");
        for (const char* name : {"http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY",
                                 "HTTPS_PROXY", "NO_PROXY", "all_proxy", "ALL_PROXY"}) {
            overrides.try_emplace(name, "");
        }
        ASSERT_NO_FATAL_FAILURE(launch("/web/proxied.html", overrides));
    }
    bool downloaded() {
        return waitUntil(
            [&] { return test::readFile(downloads_ / "report.txt") == "attachment body\n"; });
    }
    // The first one comes with the app's first load, which takes a while on a busy machine.
    std::optional<std::string> dialog() const {
        std::optional<std::string> found;
        waitUntil(
            [&] {
                const auto out =
                    xdotool({"search", "--onlyvisible", "--name", "^Authentication Required$"}).out;
                if (!out.empty()) found = out.substr(0, out.find('\n'));
                return found.has_value();
            },
            30s);
        return found;
    }
    void type(const std::string& text) {
        ASSERT_EQ(xdotool({"type", "--delay", "30", text}).status, 0);
    }
};

// The environment's proxies, as any GLib program on a desktop without proxy settings of its own
// takes them: http_proxy for the page and its download, https_proxy for https, no_proxy left out.
TEST_F(ProxyE2eTest, TheEnvironmentsProxiesCarryThePageAndItsDownload) {
    TestProxy web(dir_.path(), "http-proxy", hub_->port());
    TestProxy secure(dir_.path(), "https-proxy", hub_->port());
    ASSERT_NO_FATAL_FAILURE(launchProxied(
        {{"http_proxy", web.url()}, {"https_proxy", secure.url()}, {"no_proxy", "localhost"}}));
    ASSERT_TRUE(waitFor("proxied-loaded")) << events() << web.log();
    EXPECT_TRUE(web.saw("hub.test", "/web/proxied.html")) << web.log();
    EXPECT_TRUE(waitFor("direct-localhost")) << events();
    EXPECT_TRUE(waitUntil([&] { return secure.sawConnectTo("secure.test"); })) << secure.log();
    EXPECT_FALSE(web.sawHost("localhost") || secure.sawHost("localhost")) << "no_proxy";
    EXPECT_FALSE(web.sawHost("secure.test")) << "https goes to https_proxy";

    clickMiddle();
    EXPECT_TRUE(downloaded());
    EXPECT_TRUE(web.saw("hub.test", "/web/attachment")) << web.log();
}

// On GNOME (XDG_CURRENT_DESKTOP) the desktop's own proxy settings decide, read from dconf as
// GNOME's programs read them, over a proxy the environment names; GNOME's default ignore-hosts
// keep localhost out. The settings are written with gsettings through a bus of the test's own,
// whose dconf service writes into the throw-away home.
TEST_F(ProxyE2eTest, GnomesProxySettingsDecideOnGnome) {
    TestProxy gnome(dir_.path(), "gnome-proxy", hub_->port());
    TestProxy environment(dir_.path(), "env-proxy", hub_->port());
    const std::map<std::string, std::string> session{
        {"HOME", home_.string()}, {"XDG_CONFIG_HOME", (home_ / "config").string()}};
    const test::desktop::PrivateBus bus(dir_.path() / "session-bus", session);
    const std::string address = bus.address();
    ASSERT_FALSE(address.empty());
    test::RunOptions options;
    options.env = session;
    options.env["DBUS_SESSION_BUS_ADDRESS"] = address;
    const std::string port = gnome.url().substr(gnome.url().rfind(':') + 1);
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"org.gnome.system.proxy.http host", "127.0.0.1"},
             {"org.gnome.system.proxy.http port", port},
             {"org.gnome.system.proxy mode", "manual"}}) {
        const auto schema = key.substr(0, key.find(' '));
        const auto name = key.substr(key.find(' ') + 1);
        const auto set = test::run("/usr/bin/gsettings", {"set", schema, name, value}, options);
        ASSERT_EQ(set.status, 0) << set.err;
    }
    ASSERT_EQ(
        test::run("/usr/bin/gsettings", {"get", "org.gnome.system.proxy", "mode"}, options).out,
        "'manual'\n");

    ASSERT_NO_FATAL_FAILURE(launchProxied({{"XDG_CURRENT_DESKTOP", "GNOME"},
                                           {"DBUS_SESSION_BUS_ADDRESS", address},
                                           {"http_proxy", environment.url()}}));
    ASSERT_TRUE(waitFor("proxied-loaded")) << events() << gnome.log();
    EXPECT_TRUE(gnome.saw("hub.test", "/web/proxied.html")) << gnome.log();
    EXPECT_TRUE(waitFor("direct-localhost")) << events();
    EXPECT_FALSE(gnome.sawHost("localhost")) << "GNOME's ignore-hosts";
    EXPECT_TRUE(environment.requests().empty()) << environment.log();
    app_->stop(SIGTERM, 5s);
}

// A proxy that asks for a password: the app's own dialog, modal on the window, asks; a wrong
// password asks again, a cancel leaves the app's notice and the load with the proxy, Reload asks
// once more, the right password brings the page and the download through. Then the password is
// in no file of the home or the test's logs, in the app's output, or in any environment.
TEST_F(ProxyE2eTest, AProxysPasswordIsAskedInTheAppsOwnDialogAndKeptNowhere) {
    TestProxy proxy(dir_.path(), "auth-proxy", hub_->port(), std::string(kUser) + ":" + kPassword);
    ASSERT_NO_FATAL_FAILURE(launchProxied({{"http_proxy", proxy.url()}}));
    ASSERT_TRUE(dialog()) << test::readFile(dir_.path() / "app.out");
    EXPECT_EQ(visibleWindows(), 2) << "the window and its dialog";
    test::desktop::screenshot("proxy-sign-in.png");
    // The user name first, Return goes on to the password, Return signs in.
    type(kUser);
    key("Return");
    type("not-the-password");
    key("Return");
    ASSERT_TRUE(waitUntil([&] { return proxy.saw("hub.test", "/web/proxied.html", "wrong"); }))
        << proxy.log();
    ASSERT_TRUE(dialog()) << "asked again";

    key("Escape");
    EXPECT_TRUE(waitUntil([&] { return visibleWindows() == 1; }));
    EXPECT_TRUE(waitUntil([&] {
        return test::desktop::statusItemValue(app_->pid(), "ToolTip").find("offline") !=
               std::string::npos;
    })) << test::desktop::statusItemValue(app_->pid(), "ToolTip");
    test::desktop::screenshot("proxy-sign-in-needed.png");
    EXPECT_FALSE(saw("proxied-loaded"));

    ASSERT_EQ(xdotool({"windowactivate", "--sync", window_}).status, 0);
    key("ctrl+r");
    ASSERT_TRUE(dialog()) << "Reload asks again";
    type(kPassword);  // the user name is filled in, the password field has the focus
    key("Return");
    ASSERT_TRUE(waitFor("proxied-loaded")) << events() << proxy.log();
    EXPECT_TRUE(proxy.saw("hub.test", "/web/proxied.html", "right"));
    clickMiddle();
    EXPECT_TRUE(downloaded());
    EXPECT_TRUE(proxy.saw("hub.test", "/web/attachment", "right")) << "kept for the run";

    // Not in the environment of the app or of any process it started.
    const std::vector<std::string> forms{kPassword, base64(std::string(kUser) + ":" + kPassword)};
    for (const pid_t pid : test::desktop::descendantsOf(app_->pid())) {
        std::string environ = test::readFile("/proc/" + std::to_string(pid) + "/environ");
        for (const auto& form : forms) EXPECT_EQ(environ.find(form), std::string::npos) << pid;
    }
    const auto processes = test::desktop::descendantsOf(app_->pid());
    EXPECT_EQ(app_->stop(SIGTERM, 10s), 0);
    // Every process of the app has ended, and so written all it writes (the network process
    // keeps the cookies and caches).
    EXPECT_TRUE(waitUntil([&] {
        return std::none_of(processes.begin(), processes.end(), test::desktop::isRunning);
    }));
    std::string wide;  // as UTF-16 would hold it
    for (const char c : std::string(kPassword)) wide += {c, '\0'};
    auto needles = forms;
    needles.push_back(wide);
    // The throw-away home (the web data, caches, settings, the download) and, beside it, the
    // hub's and the proxy's logs and the app's output, its standard error included.
    ASSERT_TRUE(fs::exists(home_ / "data" / "quovan-hub-web"));
    EXPECT_EQ(filesHolding(dir_.path(), needles), std::vector<std::string>{});
}

// The hub's own HTTP sign-in is asked in the same dialog; another host's, from a frame inside the
// hub's page, is refused without a question (the engine then leaves that frame empty).
TEST_F(ProxyE2eTest, TheHubsOwnSignInIsAskedAndAnotherHostsIsRefused) {
    ASSERT_NO_FATAL_FAILURE(launch("/web/signin.html"));
    ASSERT_TRUE(waitFor("signin-loaded")) << events();
    ASSERT_TRUE(waitFor("private-asked-localhost")) << events();
    // The engine's question comes as the answer does; none shows for it.
    EXPECT_FALSE(waitUntil([&] { return visibleWindows() > 1; }, 2s))
        << "no question for another host";

    clickMiddle();
    ASSERT_TRUE(dialog()) << events();
    type("hub-user");
    key("Return");
    type("hub-sign-in");
    key("Return");
    EXPECT_TRUE(waitFor("private-loaded")) << events();
    EXPECT_EQ(hub_->eventCount("private-asked-127.0.0.1"), 1);
}

}  // namespace
}  // namespace quovan
