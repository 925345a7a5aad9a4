// The page's title strip messages: who may send them, what the body must hold, and how its
// rectangles land in the strips view.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/fake/fake_platform.h"
#include "shell/app.h"

namespace quovan {
namespace {

using nlohmann::json;
using platform::FrameInfo;
using platform::Rect;
using platform::ScriptMessage;

// Starts an App on the fake platform and seeds both lists with one known rectangle. A test of a
// refused message then only has to ask whether that rectangle is still there.
class MessagesTest : public ::testing::Test {
  protected:
    MessagesTest() {
        std::string error;
        settings = *makeSettings("https://hub.quovan.app/", error);
        app = std::make_unique<App>(settings, platform);
        app->applicationDidFinishLaunching();
        // The bounds are set before the first message because rectangles are scaled by them. The
        // seed message gives the same 1000 by 700 size, so the scale is 1, the offset 0, and its
        // rectangles arrive as kBefore.
        platform.web->setBounds(Rect{0, 0, 1000, 700});
        // Areas from an earlier message, which a refused one must leave as they are.
        send({{"width", 1000},
              {"height", 700},
              {"bars", {rect(1, 2, 3, 4)}},
              {"holes", {rect(1, 2, 3, 4)}}});
    }

    // The defaults are a sender and a name that App accepts, so each test spells out only what it
    // wants refused.
    void send(json body, std::optional<FrameInfo> frame = FrameInfo{true, "hub.quovan.app"},
              std::string name = "quovanTitlebar") {
        app->didReceiveScriptMessage(ScriptMessage{std::move(name), frame, std::move(body)});
    }

    bool unchanged() const {
        return app->titleStrips().bars == kBefore && app->titleStrips().holes == kBefore;
    }

    static json rect(double x, double y, double w, double h) {
        return {{"x", x}, {"y", y}, {"w", w}, {"h", h}};
    }

    inline static const std::vector<Rect> kBefore = {Rect{1, 2, 3, 4}};
    Settings settings;
    fake::FakePlatform platform;
    // Declared after the platform and so destroyed before it, as App works on that platform until
    // its end.
    std::unique_ptr<App> app;
};

// The offset applies to y only. The bar's y is 0 * 1.25 + 50 = 50 and its height 40 * 1.25 = 50.
// The hole becomes x 125, y 8 * 1.25 + 50 = 60, width 50.625 and height 30. Keys that are not
// known do no harm.
TEST_F(MessagesTest, ScalesIntoTheViewAndSitsThePageAtTheBottom) {
    // 1000 by 700 view, 800 by 520 page: s = 1.25, o = 700 - 650 = 50.
    send({{"width", 800},
          {"height", 520},
          {"bars", {rect(0, 0, 800, 40)}},
          {"holes", {rect(100, 8, 40.5, 24)}},
          {"other", "ignored"}});
    EXPECT_EQ(app->titleStrips().bars, (std::vector<Rect>{{0, 50, 1000, 50}}));
    EXPECT_EQ(app->titleStrips().holes, (std::vector<Rect>{{125, 60, 50.625, 30}}));
}

// The offset would be 700 - 1000 = -300 and is held at 0, so y is 10 * 2 = 20. Negative sizes are
// scaled with their sign, -4 to -8, and left for the hit test to interpret.
TEST_F(MessagesTest, OffsetNeverGoesBelowZero) {
    // s = 2, the page would be 1000 high in a 700 high view.
    send({{"width", 500}, {"height", 500}, {"bars", {rect(-5, 10, 20, -4)}}});
    EXPECT_EQ(app->titleStrips().bars, (std::vector<Rect>{{-10, 20, 40, -8}}));
    EXPECT_TRUE(app->titleStrips().holes.empty());
}

TEST_F(MessagesTest, IgnoresSendersOtherThanTheHubsMainFrame) {
    // A body that would be accepted from the right sender, and whose bar differs from the seed, so
    // letting any of these through would show.
    const json body = {{"width", 1000}, {"height", 700}, {"bars", {rect(0, 0, 10, 10)}}};
    const std::vector<std::pair<const char*, std::optional<FrameInfo>>> senders = {
        {"embedded frame of the hub", FrameInfo{false, "hub.quovan.app"}},
        {"main frame of an inside host", FrameInfo{true, "accounts.google.com"}},
        {"main frame of another host", FrameInfo{true, "example.com"}},
        {"look-alike host", FrameInfo{true, "hub.quovan.app.evil.com"}},
        {"no origin host", FrameInfo{true, std::nullopt}},
        {"sender unknown", std::nullopt},
    };
    for (const auto& [what, frame] : senders) {
        send(body, frame);
        EXPECT_TRUE(unchanged()) << what;
    }
    // Right sender and body; only the capital B in the name is different.
    send(body, FrameInfo{true, "hub.quovan.app"}, "quovanTitleBar");
    EXPECT_TRUE(unchanged()) << "names match exactly";
}

// Both sizes must be JSON numbers above zero: strings, booleans and null are not converted. None
// of these bodies carries lists, so accepting one would empty the seeded areas and unchanged()
// would fail.
TEST_F(MessagesTest, IgnoresBodiesWithoutAUsableSize) {
    const std::vector<json> bodies = {
        json::array({1, 2}),
        "text",
        nullptr,
        {{"height", 700}},
        {{"width", 1000}},
        {{"width", "1000"}, {"height", 700}},
        {{"width", 1000}, {"height", "700"}},
        {{"width", 0}, {"height", 700}},
        {{"width", -10}, {"height", 700}},
        {{"width", 1000}, {"height", 0}},
        {{"width", true}, {"height", 700}},
        {{"width", nullptr}, {"height", 700}},
    };
    for (const auto& body : bodies) {
        send(body);
        EXPECT_TRUE(unchanged()) << body.dump();
    }
}

// Two kinds of bad entry are treated differently. An entry that is not an object at all voids its
// whole list, while an object with a missing or non-numeric coordinate is skipped alone. So a null
// between two good rectangles gives 0, but one without "h" between them gives 2.
TEST_F(MessagesTest, BuildsEachListOnItsOwn) {
    const json good = rect(0, 0, 10, 10);
    json noH = rect(5, 5, 5, 5);
    noH.erase("h");
    json stringX = rect(5, 5, 5, 5);
    stringX["x"] = "5";
    struct Row {
        const char* what;
        json bars;  // null: no "bars" key
        std::size_t expected;
    };
    const std::vector<Row> rows = {
        {"missing", nullptr, 0},
        {"not an array", {{"x", 0}}, 0},
        {"a null among rectangles", json::array({good, nullptr, good}), 0},
        {"a number among rectangles", json::array({good, 3}), 0},
        {"an array among rectangles", json::array({good, json::array()}), 0},
        {"a rectangle without h is skipped", json::array({good, noH, good}), 2},
        {"a string coordinate is skipped", json::array({stringX, good}), 1},
        {"empty", json::array(), 0},
    };
    for (const auto& row : rows) {
        json body = {{"width", 1000}, {"height", 700}, {"holes", {good}}};
        // A null row leaves the key out altogether instead of sending a null value.
        if (!row.bars.is_null()) body["bars"] = row.bars;
        send(body);
        EXPECT_EQ(app->titleStrips().bars.size(), row.expected) << row.what;
        // The holes stand on their own, and every accepted message replaces both lists.
        EXPECT_EQ(app->titleStrips().holes, (std::vector<Rect>{{0, 0, 10, 10}})) << row.what;
    }
}

TEST_F(MessagesTest, LooksAtTheFirst200RectanglesOnly) {
    json bars = json::array();
    json bad = rect(0, 0, 1, 1);
    bad.erase("w");
    // Indexes 0, 10, 20 and so on are bad. The first one kept is therefore index 1 and the last is
    // index 199, which the x values below confirm.
    for (int i = 0; i < 250; ++i) bars.push_back(i % 10 == 0 ? bad : rect(i, 0, 1, 1));
    send({{"width", 1000}, {"height", 700}, {"bars", bars}});
    // 20 of the first 200 are skipped; none after the 200th is taken in their place.
    ASSERT_EQ(app->titleStrips().bars.size(), 180u);
    EXPECT_EQ(app->titleStrips().bars.front().x, 1);
    EXPECT_EQ(app->titleStrips().bars.back().x, 199);
}

TEST_F(MessagesTest, SkipsRectanglesThatLeaveTheRangeOfNumbersOnceScaled) {
    // Every number the hit test reads, the far corner included, stays finite.
    struct Row {
        const char* what;
        double width;  // of the page; the view is 1000 wide
        json bar;
        std::size_t kept;  // of the bar and a small one beside it
    };
    // Worked through: 1000 / 1e-310 is beyond the largest double, about 1.8e308, so that scale
    // spoils even the small rectangle. With a page width of 1 the scale is 1000, and 1e306 becomes
    // 1e309. At scale 1 the origin 1e308 is fine, but origin plus width is 2e308 and overflows;
    // 1e307 twice still fits.
    const std::vector<Row> rows = {
        {"a page so narrow that the scale overflows", 1e-310, rect(0, 0, 1, 1), 0},
        {"a coordinate that overflows once scaled", 1, rect(0, 1e306, 10, 10), 1},
        {"a far corner past the largest number", 1000, rect(1e308, 0, 1e308, 10), 1},
        {"a far corner past the smallest number", 1000, rect(0, -1e308, 10, -1e308), 1},
        {"large but in range", 1000, rect(1e307, 0, 1e307, 10), 2},
    };
    for (const auto& row : rows) {
        send({{"width", row.width},
              {"height", 700},
              {"bars", {row.bar, rect(0, 0, 0.001, 0.001)}},
              {"holes", {row.bar}}});
        EXPECT_EQ(app->titleStrips().bars.size(), row.kept) << row.what;
        // The holes list holds only the row's own bar, so it has one entry exactly when both bars
        // were kept.
        EXPECT_EQ(app->titleStrips().holes.size(), row.kept == 2 ? 1u : 0u) << row.what;
        for (const auto& r : app->titleStrips().bars) {
            EXPECT_TRUE(std::isfinite(r.y) && std::isfinite(r.maxX()) && std::isfinite(r.maxY()))
                << row.what;
        }
    }
}

// Unlike a refused message, which keeps the seeded areas, an accepted one treats a missing list as
// an empty one.
TEST_F(MessagesTest, AnAcceptedMessageWithoutListsEmptiesBoth) {
    send({{"width", 1000}, {"height", 700}});
    EXPECT_TRUE(app->titleStrips().bars.empty());
    EXPECT_TRUE(app->titleStrips().holes.empty());
}

}  // namespace
}  // namespace quovan
