// A title strip message at its largest (250 bars and 250 holes, of which 200 each are taken),
// handled by App, against parsing the same body from its JSON text: the backend parses every
// message anyway, so the ratio shows what the checks and the scaling add on top of that.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "platform/fake/fake_platform.h"
#include "shell/app.h"

namespace {

using nlohmann::json;
using namespace quovan::platform;

// A web view that only answers its bounds: the recording fake would log every call.
class StillWebView : public WebView {
  public:
    void setCustomUserAgent(const std::string&) override {}
    void setNavigationDelegate(NavigationDelegate*) override {}
    void setUIDelegate(UIDelegate*) override {}
    void setAllowsBackForwardNavigationGestures(bool) override {}
    Rect bounds() const override { return {0, 0, 1280, 792}; }
    void addSubview(Overlay&, Rect, Autoresizing) override {}
    void loadRequest(const UrlRequest&) override {}
    void loadActionRequest(const NavigationAction&) override {}
    void reload() override {}
    bool canGoBack() const override { return false; }
    void goBack() override {}
    void evaluateJavaScript(const std::string&,
                            std::function<void(std::optional<std::string>)>) override {}
    void showPageNotice(const PageNotice&) override {}
    void hidePageNotice() override {}
    void terminateWebProcess() override {}
    void setZoomLevel(double) override {}
    void setSpellCheckingLanguages(const std::vector<std::string>&) override {}
    bool resumeAuthentication() override { return false; }
};

// The recording platform, but its web view is the still one.
class StillPlatform : public quovan::fake::FakePlatform {
  public:
    std::unique_ptr<WebView> makeWebView(Rect, const WebViewConfiguration&) override {
        return std::make_unique<StillWebView>();
    }
};

std::string bodyText() {
    json bars = json::array(), holes = json::array();
    for (int i = 0; i < 250; ++i) {
        bars.push_back({{"x", i * 5.5}, {"y", 0}, {"w", 5}, {"h", 28}});
        holes.push_back({{"x", i * 5.5 + 1}, {"y", 4.25}, {"w", 2}, {"h", 10}});
    }
    return json{{"width", 1024}, {"height", 633.6}, {"bars", bars}, {"holes", holes}}.dump();
}

void BM_ParseBody(benchmark::State& state) {
    const std::string text = bodyText();
    for (auto _ : state) {
        auto body = json::parse(text);
        benchmark::DoNotOptimize(body);
    }
}

void BM_HandleMessage(benchmark::State& state) {
    std::string error;
    const auto settings = *quovan::makeSettings("https://hub.quovan.app/", error);
    StillPlatform platform;
    quovan::App app(settings, platform);
    app.applicationDidFinishLaunching();
    const ScriptMessage message{"quovanTitlebar", FrameInfo{true, "hub.quovan.app"},
                                json::parse(bodyText())};
    for (auto _ : state) {
        app.didReceiveScriptMessage(message);
        benchmark::DoNotOptimize(app.titleStrips().bars.data());
    }
    if (app.titleStrips().bars.size() != 200 || app.titleStrips().holes.size() != 200) {
        state.SkipWithError("the message was not taken whole");
    }
}

// Medians of several runs: the machine is shared, single runs are noisy.
BENCHMARK(BM_ParseBody)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_HandleMessage)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return quovan::bench::runAndReport(argc, argv, [](const auto& times) {
        const auto handle = times.find("BM_HandleMessage");
        const auto parse = times.find("BM_ParseBody");
        if (handle != times.end() && parse != times.end() && parse->second > 0) {
            std::printf(
                "title strip message, 250 + 250 rectangles: %.2f x parsing its body "
                "(%.1f us against %.1f us)\n",
                handle->second / parse->second, handle->second / 1000, parse->second / 1000);
        }
    });
}
