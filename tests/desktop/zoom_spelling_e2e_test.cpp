// The page's zoom and the spelling languages, chosen as a user chooses them and kept across a
// restart: the real app on the local hub's /web/view.html, which reports the width of its layout
// viewport (the view's width divided by the zoom) whenever it changes. Keys and the wheel come
// from xdotool, the menu's items are fired over D-Bus as scripts fire them, and the engine's red
// marks under misspelled words are counted on screenshots (fixture: web_fixture.h).

#include <cmath>
#include <string>
#include <thread>

#include "desktop/web_fixture.h"

namespace quovan {
namespace {

// The main window's page at actual size (tests/desktop/desktop_support.h: kPageWidth).
constexpr double kWindowWidth = 1280;

test::Outcome gdbusActions(const std::vector<std::string>& call) {
    std::vector<std::string> args = {"call",           "--session",     "--dest",
                                     "app.quovan.Hub", "--object-path", "/app/quovan/Hub/window/1",
                                     "--method"};
    args.insert(args.end(), call.begin(), call.end());
    return test::run("/usr/bin/gdbus", args);
}

// A menu item, as the menu (or a script) fires it.
bool fire(const std::string& action) {
    return gdbusActions({"org.gtk.Actions.Activate", action, "[]", "{}"}).status == 0;
}

// Whether the item's check mark is on: "[<true>]" or "[<false>]" in its description.
std::string checkMark(const std::string& action) {
    const std::string out = gdbusActions({"org.gtk.Actions.Describe", action}).out;
    if (out.find("[<true>]") != std::string::npos) return "on";
    if (out.find("[<false>]") != std::string::npos) return "off";
    return "no such item: " + out;
}

class ZoomSpellingE2eTest : public WebE2eTest {
  protected:
    // The width the page reported last since the app started; -1 before it reported one.
    int viewWidth() const {
        int width = -1;
        const auto records = hub_->records();
        for (std::size_t i = earlier_; i < records.size(); ++i) {
            const std::string event = records[i].value("event", "");
            if (event.starts_with("view-")) width = std::stoi(event.substr(5));
        }
        return width;
    }

    // Starts the app again in the same home; what the page reported before no longer counts.
    void restart(const std::map<std::string, std::string>& overrides) {
        earlier_ = hub_->records().size();
        ASSERT_NO_FATAL_FAILURE(launch("/web/view.html", overrides));
    }

    // Waits until the page is laid out for a view `width` wide at `level` (the engine rounds the
    // viewport down).
    bool showsAt(double width, double level) {
        const double expected = width / level;
        return waitUntil([&] { return std::abs(viewWidth() - expected) <= 1.5; }, 10s);
    }

    // Waits for a width `fits` takes that stays for half a second (a window being resized
    // reports the sizes on the way); answers it, or -1.
    int settledWidth(const std::function<bool(int)>& fits) {
        int seen = -1;
        waitUntil(
            [&] {
                const int before = viewWidth();
                if (!fits(before)) return false;
                std::this_thread::sleep_for(500ms);
                seen = viewWidth();
                return seen == before;
            },
            15s);
        return seen;
    }

    std::size_t earlier_ = 0;

    // A notch of the wheel with Ctrl held, over the page of the window or of the panel.
    // (One command: the pointer is there before the click. No --sync, which waits for ever when
    // the pointer is there already.)
    void wheel(const std::string& button) {
        ASSERT_EQ(xdotool({"mousemove", "--window", window_, "200", "400", "keydown", "ctrl",
                           "click", button, "keyup", "ctrl"})
                      .status,
                  0);
    }

    // A point in the text field, at every zoom level (the window's coordinates: the header bar
    // above the page).
    void clickIntoTheField() { clickAt(150, 150); }

    int redPixels(const std::string& step) const {
        return screenPixels(
            step, [](const std::uint8_t* p) { return p[0] >= 190 && p[1] <= 80 && p[2] <= 80; });
    }

    // Types words every checker in use knows (none is marked), then a word none knows (marked).
    void expectOnlyTheWrongWordMarked(const std::string& right, const std::string& wrong,
                                      const std::string& step) {
        clickIntoTheField();
        ASSERT_EQ(xdotool({"type", "--delay", "40", right}).status, 0);
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(redPixels(step + "-right"), 0) << right;
        ASSERT_EQ(xdotool({"type", "--delay", "40", wrong}).status, 0);
        int red = 0;
        EXPECT_TRUE(waitUntil([&] { return (red = redPixels(step + "-wrong")) > 20; }, 10s))
            << wrong << ": " << red << " red pixels";
    }
};

// Ctrl+Plus (also as Ctrl+= and the keypad's plus), Ctrl+Minus, Ctrl+0, the menu's items and
// Ctrl with the wheel zoom the window's page and the panel's, each its own level; German chosen
// instead of the locale's English in the Edit menu checks German. A restart in the same home
// finds both levels and the languages as they were left.
TEST_F(ZoomSpellingE2eTest, TheZoomOfWindowAndPanelAndTheSpellingLanguagesStay) {
    ASSERT_TRUE(fs::exists("/usr/share/hunspell/de_DE.dic"))
        << "the German dictionary: scripts/setup.sh --tests installs hunspell-de-de";
    const std::map<std::string, std::string> english = {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ""}};
    const fs::path kept = home_ / "config/quovan-hub/preferences.ini";
    int panel = -1;  // the panel's page at actual size
    {
        ASSERT_NO_FATAL_FAILURE(launch("/web/view.html", english));
        ASSERT_TRUE(showsAt(kWindowWidth, 1)) << events();
        clickIntoTheField();  // the page has the keys, as when the user types
        const std::pair<const char*, double> keys[] = {
            {"ctrl+plus", 1.1},  {"ctrl+equal", 1.2}, {"ctrl+KP_Add", 1.33},
            {"ctrl+minus", 1.2}, {"ctrl+0", 1},       {"ctrl+KP_Subtract", 0.9},
        };
        for (const auto& [key, level] : keys) {
            ASSERT_NO_FATAL_FAILURE(this->key(key));
            EXPECT_TRUE(showsAt(kWindowWidth, level)) << key << ": " << viewWidth();
        }
        ASSERT_TRUE(fire("zoomIn"));
        EXPECT_TRUE(showsAt(kWindowWidth, 1)) << "Zoom In: " << viewWidth();
        ASSERT_TRUE(fire("actualSize"));
        ASSERT_TRUE(fire("zoomOut"));
        EXPECT_TRUE(showsAt(kWindowWidth, 0.9)) << "Zoom Out: " << viewWidth();
        ASSERT_TRUE(fire("actualSize"));
        EXPECT_TRUE(showsAt(kWindowWidth, 1)) << "Actual Size: " << viewWidth();
        // A notch of the wheel a step, up to zoom in.
        ASSERT_NO_FATAL_FAILURE(wheel("4"));
        EXPECT_TRUE(showsAt(kWindowWidth, 1.1)) << "wheel up: " << viewWidth();
        ASSERT_NO_FATAL_FAILURE(wheel("4"));
        ASSERT_NO_FATAL_FAILURE(wheel("4"));
        ASSERT_NO_FATAL_FAILURE(wheel("5"));
        EXPECT_TRUE(showsAt(kWindowWidth, 1.2)) << "wheel up, up, down: " << viewWidth();

        // The panel has its own level: actual size until zoomed there.
        ASSERT_NO_FATAL_FAILURE(key("ctrl+shift+k"));
        panel = settledWidth([](int width) { return width > 0 && width < 500; });
        ASSERT_GT(panel, 300) << events();
        ASSERT_NO_FATAL_FAILURE(key("ctrl+minus"));
        ASSERT_NO_FATAL_FAILURE(wheel("5"));
        EXPECT_TRUE(showsAt(panel, 0.8)) << "panel: " << viewWidth();
        ASSERT_NO_FATAL_FAILURE(key("ctrl+shift+k"));
        EXPECT_TRUE(showsAt(kWindowWidth, 1.2)) << "expanded: " << viewWidth();

        // German instead of English, the locale's language.
        EXPECT_EQ(checkMark("spellingLanguage.enUS"), "on");
        EXPECT_EQ(checkMark("spellingLanguage.deDE"), "off");
        ASSERT_TRUE(fire("spellingLanguage.deDE"));
        ASSERT_TRUE(fire("spellingLanguage.enUS"));
        EXPECT_EQ(checkMark("spellingLanguage.deDE"), "on");
        EXPECT_EQ(checkMark("spellingLanguage.enUS"), "off");
        expectOnlyTheWrongWordMarked("Zeitung Fahrrad ", "Fahrrrad ", "german");

        // Kept in the app's own file in the settings folder, and nowhere near the scripts.
        EXPECT_TRUE(fs::exists(kept));
        EXPECT_FALSE(fs::exists(home_ / ".local/share/quovan-hub"));
        EXPECT_FALSE(fs::exists(home_ / ".config/quovan-hub/reminders"));
        EXPECT_EQ(app_->stop(SIGTERM), 0);
    }
    {
        ASSERT_NO_FATAL_FAILURE(restart(english));
        EXPECT_TRUE(showsAt(kWindowWidth, 1.2)) << "window after the restart: " << events();
        clickIntoTheField();
        ASSERT_NO_FATAL_FAILURE(key("ctrl+shift+k"));
        EXPECT_TRUE(showsAt(panel, 0.8)) << "panel after the restart: " << viewWidth();
        ASSERT_NO_FATAL_FAILURE(key("ctrl+shift+k"));
        EXPECT_TRUE(showsAt(kWindowWidth, 1.2)) << viewWidth();
        EXPECT_EQ(checkMark("spellingLanguage.deDE"), "on");
        EXPECT_EQ(checkMark("spellingLanguage.enUS"), "off");
        expectOnlyTheWrongWordMarked("Zeitung Fahrrad ", "Fahrrrad ", "german-again");
    }
}

}  // namespace
}  // namespace quovan
