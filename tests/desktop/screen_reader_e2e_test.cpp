// The app as a screen reader user meets it, end to end: the real app on the accessibility bus
// (AT-SPI), read and driven as Orca would, by tests/desktop/screen_reader.py through pyatspi, and
// the keyboard alone. The window, its title-bar button, the menu and the hub's page are read by
// role and name; F10 and the arrows reach every item of the menu, Tab the title-bar button, whose
// focus shows; the app's own notices are read as a heading, a sentence and the button that has the
// focus; a hidden window is neither showing nor active.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/desktop_fixture.h"

namespace quovan::test::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The app with its accessibility bridge: the other desktop tests start it without one.
const std::map<std::string, std::string> kOnTheBus = {{"NO_AT_BRIDGE", ""}};

// What the screen reader finds or hears (one command of screen_reader.py); {"error": ...} when
// it could not say.
json screenReader(pid_t app, const std::vector<std::string>& command) {
    std::vector<std::string> args{
        std::string(QUOVAN_SOURCE_DIR) + "/tests/desktop/screen_reader.py", std::to_string(app)};
    args.insert(args.end(), command.begin(), command.end());
    // Debian's own Python, where pyatspi is installed.
    const auto out = run("/usr/bin/python3", args);
    const json answer = json::parse(out.out, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) {
        return {{"error", "status " + std::to_string(out.status) + ": " + out.err}};
    }
    return answer;
}

// A field of an object the screen reader reported, or `otherwise` where it reported none (or
// not even the object).
json field(const json& node, const char* key, json otherwise) {
    return node.is_object() && node.contains(key) ? node[key] : otherwise;
}

json childrenOf(const json& node) {
    return field(node, "children", json::array());
}

std::string textField(const json& node, const char* key) {
    const json value = field(node, key, "");
    return value.is_string() ? value.get<std::string>() : "";
}

std::string roleOf(const json& node) {
    return textField(node, "role");
}

std::string nameOf(const json& node) {
    return textField(node, "name");
}

bool hasState(const json& node, const std::string& state) {
    const json states = field(node, "states", json::array());
    return std::find(states.begin(), states.end(), state) != states.end();
}

// The objects under `node` that `keep` takes, in the tree's order; the subtrees `skip` takes are
// not looked into.
std::vector<json> findAll(
    const json& node, const std::function<bool(const json&)>& keep,
    const std::function<bool(const json&)>& skip = [](const json&) { return false; }) {
    std::vector<json> found;
    if (keep(node)) found.push_back(node);
    if (skip(node)) return found;
    for (const auto& child : childrenOf(node)) {
        const auto more = findAll(child, keep, skip);
        found.insert(found.end(), more.begin(), more.end());
    }
    return found;
}

bool isMenuItem(const json& node) {
    const std::string role = roleOf(node);
    return role == "menu item" || role == "check menu item" || role == "radio menu item" ||
           role == "menu";
}

// The app's own widgets, not the page's, nor the menu's items.
bool pageOrMenu(const json& node) {
    return roleOf(node) == "document web" || isMenuItem(node);
}

std::vector<json> framesOf(const json& tree) {
    std::vector<json> frames;
    for (const auto& child : childrenOf(field(tree, "app", {}))) {
        if (roleOf(child) == "frame") frames.push_back(child);
    }
    return frames;
}

// The one frame of the app, or null.
json frameOf(const json& tree) {
    const auto frames = framesOf(tree);
    return frames.size() == 1 ? frames.front() : json();
}

// The menu's items as the tree holds them, as the keyboard walk lists them: role, name and, for
// a submenu, its items. Separators, and items that are disabled or not shown, are no stops of the
// keys.
json menuItemsOf(const json& holder) {
    json items = json::array();
    for (const auto& child : childrenOf(holder)) {
        if (!isMenuItem(child) || !hasState(child, "enabled") || !hasState(child, "visible")) {
            continue;
        }
        json item = {{"role", roleOf(child)}, {"name", nameOf(child)}};
        if (roleOf(child) == "menu") item["children"] = menuItemsOf(child);
        items.push_back(item);
    }
    return items;
}

// The button the menu hangs on: the one whose children are menu items.
json menuButtonOf(const json& frame) {
    const auto holders = findAll(frame, [](const json& node) {
        for (const auto& child : childrenOf(node)) {
            if (isMenuItem(child)) return !isMenuItem(node);
        }
        return false;
    });
    return holders.size() == 1 ? holders.front() : json();
}

// Every item of the menu tree, submenus included.
std::vector<json> everyItem(const json& items) {
    std::vector<json> all;
    for (const auto& item : items) {
        all.push_back(item);
        if (item.contains("children") && item["children"].is_array()) {
            const auto more = everyItem(item["children"]);
            all.insert(all.end(), more.begin(), more.end());
        }
    }
    return all;
}

// The title bar's collapse button, by what it says it will do.
json collapseButtonOf(const json& frame) {
    const auto buttons = findAll(
        frame,
        [](const json& node) {
            return roleOf(node) == "push button" &&
                   (nameOf(node) == "Collapse" || nameOf(node) == "Expand");
        },
        pageOrMenu);
    return buttons.size() == 1 ? buttons.front() : json();
}

std::string mountNamespaceOf(pid_t pid) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/ns/mnt", error).string();
}

// The pixels of a box that differ between two pictures of the screen.
int changedPixels(const Image& a, const Image& b, const json& box) {
    int changed = 0;
    const int x0 = field(box, "x", 0), y0 = field(box, "y", 0);
    const int x1 = std::min({x0 + field(box, "width", 0).get<int>(), a.width, b.width});
    const int y1 = std::min({y0 + field(box, "height", 0).get<int>(), a.height, b.height});
    for (int y = std::max(0, y0); y < y1; ++y) {
        for (int x = std::max(0, x0); x < x1; ++x) {
            const auto* p = a.at(x, y);
            const auto* q = b.at(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60) {
                ++changed;
            }
        }
    }
    return changed;
}

// The desktop's status area, as quovan-status-watcher plays it, with a host: closing hides.
class StatusArea {
  public:
    explicit StatusArea(const fs::path& folder)
        : log_(folder / "watcher.jsonl"),
          process_(QUOVAN_STATUS_WATCHER, {log_.string(), "--host"}, {}, folder / "watcher.out") {}
    bool ready() const {
        return waitUntil([&] { return !recordsWith(log_, "ready").empty(); }, 10s);
    }

  private:
    fs::path log_;
    Background process_;
};

class ScreenReaderTest : public DesktopTest {
  protected:
    // Polls the tree until `fits` takes it; answers the tree read last.
    json waitForTree(pid_t app, const std::function<bool(const json&)>& fits,
                     std::chrono::milliseconds limit) {
        json tree;
        waitUntil(
            [&] {
                tree = screenReader(app, {"tree"});
                return !tree.contains("error") && fits(tree);
            },
            limit, 300ms);
        return tree;
    }
};

TEST_F(ScreenReaderTest, TheWindowTheMenuAndThePageAreReadAndTheKeyboardReachesEveryAction) {
    StatusArea statusArea(dir.path());
    ASSERT_TRUE(statusArea.ready());
    AppRun app(home, hub.url() + "web/reader.html", "app", kOnTheBus);
    const pid_t pid = app.process().pid();
    const auto [window, shown] = showInFront();
    ASSERT_FALSE(window.empty());

    // The window by its name and role, in front; the page's document is there once it has loaded.
    const auto documentIn = [](const json& frame) {
        const auto documents =
            findAll(frame, [](const json& node) { return roleOf(node) == "document web"; });
        return documents.size() == 1 ? documents.front() : json();
    };
    const json tree = waitForTree(
        pid, [&](const json& t) { return !documentIn(frameOf(t)).is_null(); }, 30s);
    ASSERT_FALSE(tree.contains("error")) << tree.dump();
    const json frame = frameOf(tree);
    ASSERT_FALSE(frame.is_null()) << tree.dump();
    EXPECT_EQ(nameOf(frame), "Quovan Hub");
    EXPECT_TRUE(hasState(frame, "showing") && hasState(frame, "active")) << frame["states"];

    // The title-bar button says what it will do, and can take the focus.
    const json collapse = collapseButtonOf(frame);
    ASSERT_FALSE(collapse.is_null()) << frame.dump();
    EXPECT_EQ(nameOf(collapse), "Collapse");
    EXPECT_TRUE(hasState(collapse, "focusable"));
    EXPECT_NE(textField(collapse, "description").find("Ctrl+Shift+K"), std::string::npos);

    // The menu: its button is named and focusable, and every item has a name.
    const json menuButton = menuButtonOf(frame);
    ASSERT_FALSE(menuButton.is_null()) << frame.dump();
    EXPECT_FALSE(nameOf(menuButton).empty());
    EXPECT_TRUE(hasState(menuButton, "focusable"));
    const json menu = menuItemsOf(menuButton);
    const auto items = everyItem(menu);
    EXPECT_GE(items.size(), 10u) << menu.dump();
    for (const auto& item : items) EXPECT_FALSE(nameOf(item).empty()) << item.dump();

    // The page: a document, its heading, its sentence and its links, read from the page's own
    // process, which runs in WebKit's sandbox.
    const json document = documentIn(frame);
    EXPECT_EQ(nameOf(document), "Reader");
    const auto texts = [&](const std::string& role) {
        std::vector<std::string> found;
        for (const auto& node :
             findAll(document, [&](const json& n) { return roleOf(n) == role; })) {
            found.push_back(role == "link" ? nameOf(node) : textField(node, "text"));
        }
        return found;
    };
    EXPECT_EQ(texts("heading"), std::vector<std::string>{"Messages"});
    EXPECT_EQ(texts("link"), (std::vector<std::string>{"Open the inbox", "change the settings"}));
    const auto paragraphs = texts("paragraph");
    EXPECT_NE(
        std::find(paragraphs.begin(), paragraphs.end(), "Two new messages from the mission team."),
        paragraphs.end())
        << document.dump();
    const pid_t reader = field(document, "pid", 0).get<pid_t>();
    EXPECT_NE(reader, 0);
    EXPECT_NE(reader, pid) << "the page's tree should come from outside the app's process";
    EXPECT_NE(mountNamespaceOf(reader), mountNamespaceOf(pid))
        << "the page's tree should come from inside the sandbox";
    const auto pages = webProcessesOf(pid);
    ASSERT_FALSE(pages.empty());
    for (const pid_t page : pages) EXPECT_NE(mountNamespaceOf(page), mountNamespaceOf(pid));

    // F10 opens the menu; Down, Right and Left reach every item the tree holds, in its order, and
    // Escape closes it again.
    const json walked = screenReader(pid, {"menu"});
    ASSERT_TRUE(walked.value("opened", false)) << walked.dump();
    EXPECT_EQ(walked["items"], menu) << "heard: " << walked["heard"];
    EXPECT_TRUE(walked.value("closed", false));

    // An item chosen with the arrows and Enter acts: the window becomes the panel, and the button
    // says so.
    const json collapsed = screenReader(pid, {"choose", "View", "Collapse or expand"});
    EXPECT_TRUE(collapsed.value("done", false)) << collapsed.dump();
    json panelTree = waitForTree(
        pid,
        [](const json& t) {
            const json button = collapseButtonOf(frameOf(t));
            return !button.is_null() && nameOf(button) == "Expand";
        },
        10s);
    EXPECT_EQ(nameOf(collapseButtonOf(frameOf(panelTree))), "Expand");
    EXPECT_TRUE(waitForFrame(
        window, [](const Geometry& g) { return std::abs(g.width - kPanelWidth) <= 2; }, 10s));

    // Tab reaches the title-bar button, whose focus shows on the screen; Enter acts on it.
    moveMouseTo(0, 0);
    std::this_thread::sleep_for(500ms);  // the panel laid out, no hover anywhere
    screenshot("screen-reader-before-tab.png");
    const json tabbed = screenReader(pid, {"tab-to", "Expand"});
    ASSERT_TRUE(tabbed.value("reached", false)) << tabbed.dump();
    // Through the page's links, then the title bar from its start: the menu, then the button.
    const json path = {{{"role", "link"}, {"name", "Open the inbox"}},
                       {{"role", "link"}, {"name", "change the settings"}},
                       {{"role", roleOf(menuButton)}, {"name", nameOf(menuButton)}},
                       {{"role", "push button"}, {"name", "Expand"}}};
    EXPECT_EQ(tabbed["heard"], path);
    std::this_thread::sleep_for(300ms);
    screenshot("screen-reader-focused-button.png");
    const fs::path artifacts = fs::path(QUOVAN_SOURCE_DIR) / "artifacts";
    const auto before = readImage(artifacts / "screen-reader-before-tab.png");
    const auto after = readImage(artifacts / "screen-reader-focused-button.png");
    ASSERT_TRUE(before && after);
    EXPECT_GT(changedPixels(*before, *after, tabbed["focused"]["extents"]), 20)
        << "no focus to be seen on the button at " << tabbed["focused"]["extents"];
    xdotool({"key", "--clearmodifiers", "Return"});
    EXPECT_TRUE(waitForFrame(
        window, [](const Geometry& g) { return g.width > kPanelWidth + 100; }, 10s));
    panelTree = waitForTree(
        pid, [](const json& t) { return nameOf(collapseButtonOf(frameOf(t))) == "Collapse"; }, 10s);
    EXPECT_EQ(nameOf(collapseButtonOf(frameOf(panelTree))), "Collapse");
    // Round the window again, Tab comes back into the page: its view, then its first link.
    const json round = screenReader(pid, {"tab-to", "Open the inbox"});
    EXPECT_TRUE(round.value("reached", false)) << round.dump();
    EXPECT_LE(round["heard"].size(), 2u) << round.dump();

    // Close from the menu: with a status area that shows the item the window hides, and is
    // neither showing nor active.
    const json closed = screenReader(pid, {"choose", "Window", "Close"});
    EXPECT_TRUE(closed.value("done", false)) << closed.dump();
    ASSERT_TRUE(closed["frame"].is_object()) << closed.dump();
    EXPECT_FALSE(hasState(closed["frame"], "showing")) << closed["frame"];
    EXPECT_FALSE(hasState(closed["frame"], "active")) << closed["frame"];
    const json hidden = waitForTree(
        pid,
        [](const json& t) {
            for (const auto& f : framesOf(t)) {
                if (hasState(f, "showing") || hasState(f, "active")) return false;
            }
            return true;
        },
        10s);
    for (const auto& f : framesOf(hidden)) {
        EXPECT_FALSE(hasState(f, "showing") || hasState(f, "active")) << f["states"];
    }

    // The status item brings it back, in front; Quit from the menu ends the app.
    clickStatusItem(pid);
    const json back = waitForTree(
        pid,
        [](const json& t) {
            const json f = frameOf(t);
            return !f.is_null() && hasState(f, "showing") && hasState(f, "active");
        },
        10s);
    EXPECT_TRUE(hasState(frameOf(back), "showing") && hasState(frameOf(back), "active"))
        << back.dump();
    const json quit = screenReader(pid, {"choose", "Quit Quovan Hub"});
    EXPECT_TRUE(quit.contains("heard")) << quit.dump();
    EXPECT_EQ(app.process().waitExit(10s), 0);
}

// A screen reader's announcement that it runs, as Orca makes it on the accessibility bus's status
// (org.a11y.Status), taken back at the end: the session bus is the next test's too.
class ScreenReaderRunning {
  public:
    ScreenReaderRunning() { set(true); }
    ~ScreenReaderRunning() { set(false); }
    ScreenReaderRunning(const ScreenReaderRunning&) = delete;
    ScreenReaderRunning& operator=(const ScreenReaderRunning&) = delete;

  private:
    static void set(bool on) {
        run("/usr/bin/gdbus",
            {"call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
             "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status",
             "ScreenReaderEnabled", on ? "<true>" : "<false>"});
    }
};

// The app's own notice in the window, as the screen reader reads it: its heading, and the panel
// that holds it (null while there is none).
struct Notice {
    json panel;
    json heading;
};

Notice noticeOf(const json& frame) {
    for (const auto& panel : findAll(
             frame, [](const json&) { return true; }, pageOrMenu)) {
        for (const auto& child : childrenOf(panel)) {
            if (roleOf(child) == "heading") return {panel, child};
        }
    }
    return {};
}

// What the notice says and does: the heading, one sentence, and the focusable button that has
// the focus, described by that sentence; the panel is named by its heading.
void expectNotice(const Notice& notice, const std::string& heading, const std::string& button) {
    ASSERT_FALSE(notice.panel.is_null());
    EXPECT_EQ(textField(notice.heading, "text"), heading);
    EXPECT_EQ(nameOf(notice.panel), heading);
    std::vector<json> sentences, buttons;
    for (const auto& child : childrenOf(notice.panel)) {
        if (roleOf(child) == "label" && !nameOf(child).empty()) sentences.push_back(child);
        if (roleOf(child) == "push button") buttons.push_back(child);
    }
    ASSERT_FALSE(sentences.empty()) << notice.panel.dump();
    const std::string sentence = nameOf(sentences.front());
    EXPECT_EQ(sentence.back(), '.') << sentence;
    ASSERT_EQ(buttons.size(), 1u) << notice.panel.dump();
    EXPECT_EQ(nameOf(buttons[0]), button);
    EXPECT_TRUE(hasState(buttons[0], "focusable"));
    EXPECT_TRUE(hasState(buttons[0], "focused"))
        << "the button of \"" << heading << "\" does not have the focus";
    EXPECT_EQ(textField(buttons[0], "description"), sentence);
    EXPECT_EQ(field(field(buttons[0], "relations", {}), "described by", json::array()),
              json::array({sentence}));
}

TEST_F(ScreenReaderTest, ANoticeIsReadAsAHeadingASentenceAndAButtonThatTakesTheFocus) {
    ScreenReaderRunning orca;
    // The hub's address, where nothing listens yet; once it answers, its page hangs.
    const int port = freePort();
    fs::create_directories(dir.path() / "hub");
    AppRun app(home, "http://127.0.0.1:" + std::to_string(port) + "/hang-once", "app", kOnTheBus);
    const pid_t pid = app.process().pid();
    std::string window;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto ids = findWindows();
            if (!ids.empty()) window = ids.front();
            return !window.empty();
        },
        30s));
    xdotool({"windowactivate", "--sync", window});

    const auto headed = [](const std::string& heading) {
        return [heading](const json& t) {
            return textField(noticeOf(frameOf(t)).heading, "text") == heading;
        };
    };
    json tree = waitForTree(pid, headed("Can\u2019t reach Quovan Hub"), 30s);
    expectNotice(noticeOf(frameOf(tree)), "Can\u2019t reach Quovan Hub", "Try Again");

    // The hub answers; its page loads and hangs, and the app says so in a notice whose button
    // takes the focus from the page.
    Hub live(dir.path() / "hub", port);
    ASSERT_TRUE(waitUntil([&] { return live.eventCount("hang-start") >= 1; }, 60s))
        << "the hub was not tried again";
    tree = waitForTree(pid, headed("The hub is not responding"), 45s);
    expectNotice(noticeOf(frameOf(tree)), "The hub is not responding", "Reload");
    screenshot("screen-reader-notice.png");

    // Enter acts on the button: the hub is back, and the keyboard with its page.
    xdotool({"key", "--clearmodifiers", "Return"});
    ASSERT_TRUE(waitUntil([&] { return live.eventCount("loaded") >= 1; }, 30s))
        << "Enter on the notice did not reload";
    // The page is read again in the notice's place (with the screen reader's settings on, as
    // without), and the keys are its own: it hears the next one.
    tree = waitForTree(
        pid,
        [](const json& t) {
            return noticeOf(frameOf(t)).panel.is_null() &&
                   !findAll(frameOf(t), [](const json& n) {
                        return roleOf(n) == "heading" && textField(n, "text") == "Quovan test hub";
                    }).empty();
        },
        10s);
    EXPECT_TRUE(noticeOf(frameOf(tree)).panel.is_null()) << frameOf(tree).dump();
    EXPECT_EQ(
        findAll(frameOf(tree), [](const json& n) { return roleOf(n) == "document web"; }).size(),
        1u)
        << frameOf(tree).dump();
    xdotool({"key", "--clearmodifiers", "ctrl+b"});
    EXPECT_TRUE(waitUntil([&] { return live.eventCount("keydown:ctrl+b") == 1; }, 10s))
        << "the page did not get the key";
    EXPECT_EQ(app.quit(), 0);
}

}  // namespace
}  // namespace quovan::test::desktop
