#include "desktop/desktop_session.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "support/process.h"

namespace quovan::test::desktop {

namespace fs = std::filesystem;

std::string describe(const Rect& r) {
    return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
           "x" + std::to_string(r.height) + ")";
}

std::string describe(const std::optional<Rect>& r) {
    return r ? describe(*r) : std::string("(nothing)");
}

namespace {

bool magenta(const std::uint8_t* p) {
    return p[0] >= 235 && p[1] <= 25 && p[2] >= 235;
}

// The header bar and its buttons: light and nearly grey.
bool headerLike(const std::uint8_t* p) {
    const int low = std::min({p[0], p[1], p[2]});
    const int high = std::max({p[0], p[1], p[2]});
    return low >= 140 && high - low <= 45;
}

}  // namespace

std::optional<Rect> pageOnScreen(const Image& image) {
    int left = image.width, top = image.height, right = -1, bottom = -1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!magenta(image.at(x, y))) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return std::nullopt;
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

bool pageFullyVisible(const Image& image, const Rect& page) {
    if (page.width < 8 || page.height < 8) return false;
    int seen = 0, total = 0;
    auto probe = [&](int x, int y) {
        ++total;
        if (x >= 0 && y >= 0 && x < image.width && y < image.height && magenta(image.at(x, y))) {
            ++seen;
        }
    };
    // The middle line of the 3 px border, all around.
    for (int x = page.x; x < page.right(); ++x) probe(x, page.y + 1), probe(x, page.bottom() - 2);
    for (int y = page.y; y < page.bottom(); ++y) probe(page.x + 1, y), probe(page.right() - 2, y);
    return seen >= total * 98 / 100;
}

std::optional<Rect> visibleWindow(const Image& image) {
    const auto page = pageOnScreen(image);
    if (!page) return std::nullopt;
    // Whether most of a row (or column) between two points is window: the header bar above the
    // page, the window's own edges around it.
    auto rowIsWindow = [&](int y, int from, int to) {
        int light = 0;
        for (int x = from; x < to; ++x) light += headerLike(image.at(x, y));
        return light * 10 >= (to - from) * 6;
    };
    auto columnIsWindow = [&](int x, int from, int to) {
        int light = 0;
        for (int y = from; y < to; ++y) light += headerLike(image.at(x, y));
        return light * 10 >= (to - from) * 6;
    };
    Rect r = *page;
    while (r.y > 0 && rowIsWindow(r.y - 1, page->x, page->right())) --r.y, ++r.height;
    while (r.x > 0 && columnIsWindow(r.x - 1, page->y, page->bottom())) --r.x, ++r.width;
    while (r.right() < image.width && columnIsWindow(r.right(), page->y, page->bottom())) {
        ++r.width;
    }
    while (r.bottom() < image.height && rowIsWindow(r.bottom(), page->x, page->right())) {
        ++r.height;
    }
    return r;
}

int otherWindowPixels(const Image& image) {
    int n = 0;
    for (int i = 0; i + 2 < static_cast<int>(image.rgb.size()); i += 3) {
        const auto* p = &image.rgb[i];
        n += p[0] >= 200 && p[1] >= 30 && p[1] <= 80 && p[2] >= 30 && p[2] <= 80;
    }
    return n;
}

namespace {

std::string env(const char* name, const std::string& fallback = {}) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

// Runs a KWin script (JavaScript) once, through KWin's scripting D-Bus API.
bool kwinScript(const std::string& code) {
    // KWin reads a script when it gets round to starting it, after start() has answered: the
    // files stay until the test program ends.
    static TempDir dir;
    // A name of its own each time: a script stays loaded (in this throw-away session) after it ran.
    static int scripts = 0;
    const std::string plugin =
        "quovan-test-" + std::to_string(::getpid()) + "-" + std::to_string(++scripts);
    const fs::path file = dir.path() / (plugin + ".js");
    writeFile(file, code);
    const auto loaded =
        run("/usr/bin/gdbus",
            {"call", "--session", "--dest", "org.kde.KWin", "--object-path", "/Scripting",
             "--method", "org.kde.kwin.Scripting.loadScript", file.string(), plugin});
    // The answer looks like (3,); start() runs the scripts loaded and not running yet.
    int id = -1;
    if (loaded.status != 0 || std::sscanf(loaded.out.c_str(), "(%d,)", &id) != 1 || id < 0) {
        return false;
    }
    const auto ran =
        run("/usr/bin/gdbus", {"call", "--session", "--dest", "org.kde.KWin", "--object-path",
                               "/Scripting", "--method", "org.kde.kwin.Scripting.start"});
    return ran.status == 0;
}

// Runs a sway command on the windows that match the criteria (one for each backend).
bool swayCommand(const std::string& criteria, const std::string& command) {
    return run("/usr/bin/swaymsg", {criteria + " " + command}).status == 0;
}

std::string ourSwayWindow(Backend backend) {
    // As the session's rule that floats it.
    return backend == Backend::x11 ? R"([class="(?i)^quovan-hub$"])"
                                   : R"([app_id="^(app\.quovan\.Hub|quovan-hub)$"])";
}

}  // namespace

DesktopSession& DesktopSession::current() {
    static DesktopSession session;
    return session;
}

DesktopSession::DesktopSession() : name_(env("QUOVAN_DESKTOP", "xvfb")) {
    const std::string backend = env("QUOVAN_APP_BACKEND", "wayland");
    backend_ = name_ == "xvfb" || backend == "x11" ? Backend::x11 : Backend::wayland;
    scale_ = std::max(1.0, std::atof(env("QUOVAN_DESKTOP_SCALE", "1").c_str()));
    monitors_ = std::max(1, std::atoi(env("QUOVAN_DESKTOP_MONITORS", "1").c_str()));
}

std::string DesktopSession::label() const {
    std::string label = name_ + "-" + (x11() ? "x11" : "wayland");
    // As run-suite.sh names the folder: the scale as given.
    if (scale_ != 1 || monitors_ != 1) {
        label +=
            "-scale" + env("QUOVAN_DESKTOP_SCALE", "1") + "-monitors" + std::to_string(monitors_);
    }
    return label;
}

// On Wayland the app gets the session as a user has it: both displays and no GDK_BACKEND, so
// that it makes its own choice (XWayland on GNOME).
std::map<std::string, std::string> DesktopSession::backendEnvironment() const {
    return {{"GDK_BACKEND", x11() ? "x11" : ""}};
}

std::string DesktopSession::control(const std::string& command) const {
    const std::string path = env("QUOVAN_DESKTOP_CONTROL");
    if (path.empty()) return "error no QUOVAN_DESKTOP_CONTROL";
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    std::string answer;
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string line = command + "\n";
        [[maybe_unused]] auto sent = ::send(s, line.data(), line.size(), 0);
        char c = 0;
        while (::recv(s, &c, 1, 0) == 1 && c != '\n') answer += c;
    } else {
        answer = "error cannot connect to " + path;
    }
    ::close(s);
    return answer;
}

std::optional<fs::path> DesktopSession::screenshot(const std::string& name) {
    const fs::path folder = fs::path(QUOVAN_SOURCE_DIR) / "artifacts" / label();
    fs::create_directories(folder);
    const fs::path file = folder / (name + ".png");
    const fs::path partial = folder / (name + ".part.png");
    std::error_code ec;
    fs::remove(partial, ec);
    ++shots_;
    if (name_ == "xvfb") {
        // The fastest compression: a screenshot at scale 2 is millions of pixels, and the tests
        // take many.
        run("/usr/bin/import", {"-window", "root", "-quality", "10", partial.string()});
    } else if (name_ == "sway") {
        run("/usr/bin/grim", {"-l", "1", partial.string()});
    } else {
        control("shot " + partial.string());
    }
    if (!fs::exists(partial, ec) || fs::file_size(partial, ec) == 0) return std::nullopt;
    fs::rename(partial, file, ec);
    if (ec) return std::nullopt;
    return file;
}

double DesktopSession::unit() const {
    // xvfb and mutter give XWayland device pixels (GTK scales itself, as the settings daemon
    // tells it); KWin and sway scale X11 windows up, as they do Wayland ones.
    return name_ == "kwin" || name_ == "sway" ? scale_ : 1.0;
}

Rect DesktopSession::monitor(int index) const {
    const int width = pixels(kMonitorWidth), height = pixels(kMonitorHeight);
    return {index * width, 0, width, height};
}

Rect DesktopSession::workArea(int index) const {
    const Rect whole = monitor(index);
    const auto within = [&](double x, double y, double width, double height) {
        const int left = std::max(whole.x, int(std::lround(x * unit())));
        const int top = std::max(whole.y, int(std::lround(y * unit())));
        const int right = std::min(whole.right(), int(std::lround((x + width) * unit())));
        const int bottom = std::min(whole.bottom(), int(std::lround((y + height) * unit())));
        return right > left && bottom > top ? Rect{left, top, right - left, bottom - top} : whole;
    };
    if (name_ == "sway") {
        // The monitor's workspace: the monitor less the bar.
        auto workspaces = nlohmann::json::parse(
            run("/usr/bin/swaymsg", {"-t", "get_workspaces"}).out, nullptr, false);
        if (workspaces.is_array()) {
            for (const auto& w : workspaces) {
                const auto& r = w["rect"];
                const Rect area = within(r.value("x", 0), r.value("y", 0), r.value("width", 0),
                                         r.value("height", 0));
                if (whole.contains(area) && area != whole) return area;
            }
        }
        return whole;
    }
    // X11 window managers publish it on the root (one for the whole screen); the headless
    // compositors have no panels, and where nothing is published it is the whole monitor.
    const auto out = run("/usr/bin/xprop", {"-root", "-notype", "_NET_WORKAREA"}).out;
    int x = 0, y = 0, width = 0, height = 0;
    if (std::sscanf(out.c_str(), "_NET_WORKAREA = %d, %d, %d, %d", &x, &y, &width, &height) == 4 &&
        width > 0 && height > 0) {
        return within(x, y, width, height);
    }
    return whole;
}

bool DesktopSession::activateAction(const std::string& action) const {
    return run("/usr/bin/gdbus", {"call", "--session", "--dest", "app.quovan.Hub", "--object-path",
                                  "/app/quovan/Hub/window/1", "--method",
                                  "org.gtk.Actions.Activate", action, "[]", "{}"})
               .status == 0;
}

namespace {

// sway's windows (its tree's containers that hold a program's surface), depth first.
void swayWindows(const nlohmann::json& node, const std::function<void(const nlohmann::json&)>& f) {
    if (!node.is_object()) return;
    if (node.contains("pid") &&
        (node.value("type", "") == "con" || node.value("type", "") == "floating_con")) {
        f(node);
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        if (node.contains(children)) {
            for (const auto& child : node[children]) swayWindows(child, f);
        }
    }
}

nlohmann::json swayTree() {
    return nlohmann::json::parse(run("/usr/bin/swaymsg", {"-t", "get_tree"}).out, nullptr, false);
}

}  // namespace

std::optional<std::string> DesktopSession::focusedWindow() const {
    if (name_ == "sway") {
        std::optional<std::string> focused;
        swayWindows(swayTree(), [&](const nlohmann::json& w) {
            if (w.value("focused", false) && w["name"].is_string()) focused = w["name"];
        });
        return focused;
    }
    if (name_ == "kwin" && !x11()) {
        const std::string answer = control("active");
        if (answer.rfind("ok ", 0) == 0) return answer.substr(3);
    }
    return std::nullopt;
}

bool DesktopSession::isUrgent(const std::string& title) const {
    bool urgent = false;
    if (name_ == "sway") {
        swayWindows(swayTree(), [&](const nlohmann::json& w) {
            if (w.value("urgent", false) && w["name"] == title) urgent = true;
        });
    }
    return urgent;
}

bool DesktopSession::setActivationPolicy(const std::string& policy) {
    return name_ == "sway" &&
           run("/usr/bin/swaymsg", {"focus_on_window_activation " + policy}).status == 0;
}

bool DesktopSession::raisesOnRequest() const {
    if (name_ == "sway") return false;
    return x11() || name_ == "mutter" || name_ == "xvfb";
}

bool DesktopSession::canMaximize() const {
    // sway: the hub floats there (a user's rule), and floating windows have no maximized state.
    return name_ != "sway";
}

bool DesktopSession::maximize(const Rect& page) {
    if (name_ == "sway") return false;
    if (x11()) {
        return run("/usr/bin/wmctrl",
                   {"-r", "Quovan Hub", "-b", "add,maximized_vert,maximized_horz"})
                   .status == 0;
    }
    if (name_ == "kwin") {
        return kwinScript(
            "for (const c of workspace.clientList())\n"
            "    if (c.caption === 'Quovan Hub') c.setMaximize(true, true);\n");
    }
    // mutter on Wayland: a double click on the middle of the header bar, as the user does it.
    return control("dclick " + std::to_string(page.x + page.width / 2) + " " +
                   std::to_string(page.y - 15)) == "ok";
}

bool DesktopSession::moveWindow(int x, int y) {
    // sway places floating windows itself and ignores an X11 client's moves: ask sway, in
    // coordinates of the whole layout (plain "move position" counts from the workspace's output).
    const auto inUnits = [&](int v) { return std::to_string(std::lround(v / unit())); };
    if (name_ == "sway") {
        return swayCommand(ourSwayWindow(backend_),
                           "move absolute position " + inUnits(x) + " " + inUnits(y));
    }
    // (on GNOME the app goes through XWayland by its own choice)
    if (!x11() && name_ != "mutter") return false;
    const auto windows = findWindows();
    if (windows.empty()) return false;
    return run("/usr/bin/xdotool",
               {"windowmove", "--sync", windows.front(), inUnits(x), inUnits(y)})
               .status == 0;
}

bool DesktopSession::resizeWindow(int width, int height) {
    if (name_ != "sway") return false;
    return swayCommand(ourSwayWindow(backend_),
                       "resize set " + std::to_string(width) + " " + std::to_string(height));
}

bool DesktopSession::restoreFromTaskbar() {
    if (name_ == "sway") return false;
    if (name_ == "kwin" && !x11()) {
        return kwinScript(
            "for (const c of workspace.clientList())\n"
            "    if (c.caption === 'Quovan Hub' && c.minimized) c.minimized = false;\n");
    }
    return run("/usr/bin/wmctrl", {"-a", "Quovan Hub"}).status == 0;
}

bool DesktopSession::setTray(bool on) {
    if (name_ != "sway") return false;
    return run("/usr/bin/swaymsg", {std::string("bar bar-0 tray_output ") + (on ? "*" : "none")})
               .status == 0;
}

OtherWindow::OtherWindow(Backend backend, const fs::path& folder)
    : process_(
          "/usr/bin/python3", {QUOVAN_SOURCE_DIR "/scripts/desktops/other-window.py"},
          {{"GDK_BACKEND", backend == Backend::x11 ? "x11" : "wayland"}, {"NO_AT_BRIDGE", "1"}},
          folder / "other-window.out") {
    auto& session = DesktopSession::current();
    // It shows itself and asks for the focus; make sure it is the active window on top.
    if (backend == Backend::x11 && session.name() != "sway") {
        std::string id;
        waitUntil(
            [&] {
                std::istringstream ids(
                    run("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^other$"}).out);
                return static_cast<bool>(ids >> id);
            },
            10s);
        if (!id.empty()) run("/usr/bin/xdotool", {"windowactivate", "--sync", id});
    } else if (session.name() == "sway") {
        // Floating, as ours is: sway keeps floating windows above tiled ones.
        waitUntil([&] { return swayCommand("[title=\"^other$\"]", "floating enable, focus"); },
                  10s);
    } else if (session.name() == "kwin") {
        waitUntil(
            [&] {
                return kwinScript(
                    "for (const c of workspace.clientList())\n"
                    "    if (c.caption === 'other') workspace.activeClient = c;\n");
            },
            10s);
    }
    // mutter on Wayland: the window's own request to come forward is all there is.
}

}  // namespace quovan::test::desktop
