// A "quovanTitlebar" message from the hub's main frame with any JSON body: the strips end up with
// at most 200 rectangles per list, each with finite numbers, a finite far corner included, since
// every hit test compares against them.
#include <cmath>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "platform/fake/fake_platform.h"
#include "shell/app.h"

namespace {

using quovan::platform::Rect;

struct Hub {
    Hub() {
        std::string error;
        settings = *quovan::makeSettings("https://hub.quovan.app/", error);
        app = std::make_unique<quovan::App>(settings, platform);
        app->applicationDidFinishLaunching();
        platform.web->setBounds(Rect{0, 0, 1000, 700});
    }
    quovan::Settings settings;
    quovan::fake::FakePlatform platform;
    std::unique_ptr<quovan::App> app;
};

void checkRects(const std::vector<Rect>& rects) {
    FUZZ_CHECK(rects.size() <= 200, "more than 200 rectangles");
    for (const Rect& r : rects) {
        FUZZ_CHECK(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
                       std::isfinite(r.height),
                   "a number that is not finite");
        FUZZ_CHECK(std::isfinite(r.maxX()) && std::isfinite(r.maxY()),
                   "a far corner that is not finite");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto body = nlohmann::json::parse(data, data + size, nullptr, false);
    if (body.is_discarded()) return 0;
    static Hub hub;  // one launched app for the whole run, as the page talks to one
    // A new page starts without areas, as each input should.
    hub.app->didCommitNavigation();
    hub.app->didReceiveScriptMessage(quovan::platform::ScriptMessage{
        "quovanTitlebar", quovan::platform::FrameInfo{true, "hub.quovan.app"}, std::move(body)});
    checkRects(hub.app->titleStrips().bars);
    checkRects(hub.app->titleStrips().holes);
    // The hit test walks both lists; it must cope with whatever they hold.
    (void)hub.app->titleStrips().hitTest({500, 20});
    return 0;
}
