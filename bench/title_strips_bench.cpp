// Hit testing of the title strips with 200 bars and 200 holes (the most one page message can
// give), against a plain scan of the same rectangles written inline: the ratio shows what the
// view adds on top of the scan itself. Every pointer move over the page runs a hit test, so it
// must not allocate: a counting operator new checks that.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/fake/fake_platform.h"
#include "strips/title_strips.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// GCC cannot see that these replace the global pair, and warns about malloc meeting delete.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using quovan::platform::Point;
using quovan::platform::Rect;

constexpr int kCount = 200;

// Bars side by side along the top; one hole inside each bar.
std::vector<Rect> makeBars() {
    std::vector<Rect> bars;
    for (int i = 0; i < kCount; ++i) bars.push_back(Rect{i * 6.0, 0, 5, 28});
    return bars;
}
std::vector<Rect> makeHoles() {
    std::vector<Rect> holes;
    for (int i = 0; i < kCount; ++i) holes.push_back(Rect{i * 6.0 + 1, 5, 2, 10});
    return holes;
}

// The three paths of a hit test, each at its longest: in the last bar and no hole (every bar and
// every hole scanned), in the last hole, and below every bar.
const Point kPoints[] = {{199 * 6.0 + 4, 20}, {199 * 6.0 + 1.5, 8}, {600, 400}};

struct Plain {
    double x, y, w, h;
};

// Out of line, like the view's own hit test.
[[gnu::noinline]] bool plainHit(const std::vector<Plain>& bars, const std::vector<Plain>& holes,
                                Point p) {
    bool inBar = false;
    for (const auto& r : bars) {
        if (p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h) {
            inBar = true;
            break;
        }
    }
    if (!inBar) return false;
    for (const auto& r : holes) {
        if (p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h) return false;
    }
    return true;
}

void BM_PlainScan(benchmark::State& state) {
    std::vector<Plain> bars, holes;
    for (const auto& r : makeBars()) bars.push_back({r.x, r.y, r.width, r.height});
    for (const auto& r : makeHoles()) holes.push_back({r.x, r.y, r.width, r.height});
    const Point p = kPoints[state.range(0)];
    for (auto _ : state) {
        benchmark::DoNotOptimize(bars.data());
        benchmark::DoNotOptimize(holes.data());
        benchmark::DoNotOptimize(plainHit(bars, holes, p));
    }
}

void BM_TitleStripsHitTest(benchmark::State& state) {
    quovan::fake::FakePlatform platform;
    quovan::TitleStrips strips(platform);
    strips.setFrame({0, 0, 1280, 820});
    strips.didMoveToSuperview(true, nullptr);
    strips.bars = makeBars();
    strips.holes = makeHoles();
    // Through the interface, as the platform calls it.
    const quovan::platform::Overlay& overlay = strips;
    const Point p = kPoints[state.range(0)];
    const long before = allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(strips.bars.data());
        benchmark::DoNotOptimize(overlay.hitTest(p));
    }
    const long allocated = allocations.load() - before;
    state.counters["allocations"] = static_cast<double>(allocated);
    if (allocated != 0) state.SkipWithError("a hit test allocated");
}

// Medians of several runs: the machine is shared, single runs are noisy.
BENCHMARK(BM_PlainScan)->DenseRange(0, 2)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_TitleStripsHitTest)->DenseRange(0, 2)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return quovan::bench::runAndReport(argc, argv, [](const auto& times) {
        const char* names[] = {"in a bar", "in a hole", "below every bar"};
        for (int i = 0; i < 3; ++i) {
            const std::string arg = "/" + std::to_string(i);
            auto strips = times.find("BM_TitleStripsHitTest" + arg);
            auto plain = times.find("BM_PlainScan" + arg);
            if (strips == times.end() || plain == times.end() || plain->second <= 0) continue;
            std::printf(
                "title strips hit test, %s: %.2f x the plain scan (%.1f ns against %.1f ns)\n",
                names[i], strips->second / plain->second, strips->second, plain->second);
        }
    });
}
