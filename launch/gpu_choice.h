#pragma once
// Whether WebKit should composite with the GPU. Without a usable GPU, accelerated compositing
// runs on Mesa's software renderer (llvmpipe): it loads a large GL stack into WebKit's processes
// and costs CPU, where plain software painting is lighter and just as fast for a page like the
// hub's. Decided from what the kernel shows, without making a GL context.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quovan {

struct RenderNode {
    std::string name;     // "renderD128"
    std::string driver;   // the kernel driver behind it: "i915", "amdgpu", "vkms"...
    bool usable = false;  // the device node opens for reading and writing
};

struct GpuFacts {
    std::vector<RenderNode> renderNodes;
    std::optional<std::string> alwaysSoftware;  // LIBGL_ALWAYS_SOFTWARE, when set
};

enum class Acceleration {
    platformDefault,  // WebKit's own choice: compositing on the GPU when a page needs it
    never,            // software painting only
};

// Never where no render node is usable, where every usable one belongs to a driver that renders
// in software, or where Mesa is told to render in software anyway; otherwise WebKit's default.
Acceleration accelerationFor(const GpuFacts& facts);

// Reads the render nodes under `drm` (/sys/class/drm) and their device nodes under `dev`
// (/dev/dri), and the environment.
GpuFacts readGpuFacts(const std::filesystem::path& drm = "/sys/class/drm",
                      const std::filesystem::path& dev = "/dev/dri");

}  // namespace quovan
