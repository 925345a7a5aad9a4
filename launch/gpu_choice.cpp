/*
 * Decides between GPU compositing and software painting from what the kernel and the environment
 * show. readGpuFacts gathers the facts, and accelerationFor judges them without touching the
 * system, so the rule can be tried with made-up facts. A drm folder that cannot be opened gives no
 * render nodes, and so software painting.
 */
#include "launch/gpu_choice.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace quovan {

namespace {

// Kernel drivers that offer a render node but no GPU behind it.
constexpr std::array<std::string_view, 2> kSoftwareDrivers = {"vgem", "vkms"};

bool isSoftware(const std::string& driver) {
    return std::find(kSoftwareDrivers.begin(), kSoftwareDrivers.end(), driver) !=
           kSoftwareDrivers.end();
}

// Mesa reads any value but "0" and "false" as yes.
bool saysYes(const std::string& value) {
    return value != "0" && value != "false";
}

}  // namespace

Acceleration accelerationFor(const GpuFacts& facts) {
    // Comes before the look at the nodes, so the variable wins even over a usable GPU.
    if (facts.alwaysSoftware && saysYes(*facts.alwaysSoftware)) return Acceleration::never;
    // One real GPU is enough: with vkms on renderD128 and i915 on renderD129, both usable, the
    // platform default is chosen.
    const bool gpu =
        std::any_of(facts.renderNodes.begin(), facts.renderNodes.end(),
                    [](const RenderNode& n) { return n.usable && !isSoftware(n.driver); });
    return gpu ? Acceleration::platformDefault : Acceleration::never;
}

GpuFacts readGpuFacts(const std::filesystem::path& drm, const std::filesystem::path& dev) {
    GpuFacts facts;
    if (const char* value = std::getenv("LIBGL_ALWAYS_SOFTWARE")) facts.alwaysSoftware = value;
    std::error_code error;
    std::filesystem::directory_iterator it(drm, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Searching at position 0 alone tests the prefix, so entries such as card0 are passed
        // over.
        if (name.rfind("renderD", 0) != 0) continue;
        RenderNode node{name, {}, false};
        std::error_code noDriver;
        const auto driver =
            std::filesystem::read_symlink(it->path() / "device" / "driver", noDriver);
        // Without a driver link the name stays empty, which matches no software driver, so the
        // node can still count as a GPU.
        if (!noDriver) node.driver = driver.filename().string();
        node.usable = ::access((dev / name).c_str(), R_OK | W_OK) == 0;
        facts.renderNodes.push_back(std::move(node));
    }
    // A directory is listed in no fixed order; sorting makes the facts repeatable.
    std::sort(facts.renderNodes.begin(), facts.renderNodes.end(),
              [](const RenderNode& a, const RenderNode& b) { return a.name < b.name; });
    return facts;
}

}  // namespace quovan
