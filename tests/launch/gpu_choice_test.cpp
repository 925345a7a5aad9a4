/*
 * Tests the acceleration choice in two halves that meet in GpuFacts: accelerationFor runs over a
 * table of hand-made facts, and readGpuFacts reads a small imitation of the /sys and /dev trees in
 * a temporary folder. The decision therefore needs no GPU on the test machine, and the reading
 * never depends on its real devices.
 */
#include "launch/gpu_choice.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tests/support/process.h"

namespace quovan {
namespace {

namespace fs = std::filesystem;

TEST(GpuChoice, NeverAcceleratesWithoutAUsableHardwareRenderNode) {
    const RenderNode intel{"renderD128", "i915", true};
    const RenderNode locked{"renderD128", "amdgpu", false};
    const RenderNode vkms{"renderD129", "vkms", true};
    const RenderNode unknownDriver{"renderD130", "", true};
    struct Case {
        const char* what;
        GpuFacts facts;
        Acceleration expected;
    };
    // One usable node whose driver is not known as software is enough, wherever it stands in the
    // list: {vkms, intel} gives platformDefault. The optional's value is interpreted, not just its
    // presence, so "0" and "false" act like an unset variable.
    const Case cases[] = {
        {"no render node", {}, Acceleration::never},
        {"a GPU", {{intel}, std::nullopt}, Acceleration::platformDefault},
        {"a GPU the user may not open", {{locked}, std::nullopt}, Acceleration::never},
        {"only a software driver", {{vkms}, std::nullopt}, Acceleration::never},
        {"a software driver beside a GPU",
         {{vkms, intel}, std::nullopt},
         Acceleration::platformDefault},
        // A driver we cannot name may well be a GPU: WebKit decides then.
        {"a driver that cannot be read",
         {{unknownDriver}, std::nullopt},
         Acceleration::platformDefault},
        {"Mesa told to render in software", {{intel}, "1"}, Acceleration::never},
        {"... and told not to", {{intel}, "0"}, Acceleration::platformDefault},
        {"... in words", {{intel}, "false"}, Acceleration::platformDefault},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accelerationFor(c.facts), c.expected) << c.what;
    }
}

TEST(GpuChoice, ReadsRenderNodesTheirDriversAndDeviceNodes) {
    const test::TempDir root;
    const fs::path drm = root.path() / "sys/class/drm";
    const fs::path dev = root.path() / "dev/dri";
    const fs::path drivers = root.path() / "sys/bus/drivers";
    for (const char* driver : {"i915", "vkms"}) fs::create_directories(drivers / driver);
    fs::create_directories(dev);
    // renderD128: i915 with its device node; renderD129: vkms without one; card0 is no render node.
    for (const auto& [name, driver] :
         {std::pair{"renderD128", "i915"}, {"renderD129", "vkms"}, {"card0", "i915"}}) {
        fs::create_directories(drm / name / "device");
        // The target's last component is what comes back as the driver's name.
        fs::create_directory_symlink(drivers / driver, drm / name / "device" / "driver");
    }
    // An ordinary file is enough for renderD128 to count as usable; renderD129 gets none and must
    // not.
    std::ofstream(dev / "renderD128").put('\n');

    ::unsetenv("LIBGL_ALWAYS_SOFTWARE");
    const GpuFacts facts = readGpuFacts(drm, dev);
    // ASSERT, because the lines below index both entries. They also expect name order, which
    // directory iteration alone does not promise.
    ASSERT_EQ(facts.renderNodes.size(), 2u);
    EXPECT_EQ(facts.renderNodes[0].name, "renderD128");
    EXPECT_EQ(facts.renderNodes[0].driver, "i915");
    EXPECT_TRUE(facts.renderNodes[0].usable);
    EXPECT_EQ(facts.renderNodes[1].driver, "vkms");
    EXPECT_FALSE(facts.renderNodes[1].usable);
    EXPECT_FALSE(facts.alwaysSoftware);

    // A machine without DRM at all, as in a container.
    EXPECT_TRUE(readGpuFacts(root.path() / "missing", dev).renderNodes.empty());
}

}  // namespace
}  // namespace quovan
