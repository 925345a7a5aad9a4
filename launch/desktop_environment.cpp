#include "launch/desktop_environment.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/app_folders.h"
#include "launch/gpu_choice.h"
#include "base/home.h"
#include "base/paths.h"

namespace quovan {

namespace {

constexpr const char* kGdkGl = "GDK_GL";
// libglvnd's list of EGL vendors: read once, at the process's first EGL call.
constexpr const char* kEglVendors = "__EGL_VENDOR_LIBRARY_FILENAMES";
constexpr const char* kStartupId = "DESKTOP_STARTUP_ID";
constexpr const char* kActivationToken = "XDG_ACTIVATION_TOKEN";
constexpr const char* kCacheHome = "XDG_CACHE_HOME";

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

// EGL's own types, spelled out so that no GL header is needed here: EGLDisplay is a pointer,
// EGLint a 32-bit integer.
using EglQueryString = const char* (*)(void* display, std::int32_t name);
constexpr std::int32_t kEglExtensions = 0x3055;

// Loads libglvnd's EGL with an empty vendor list and makes it read the list now. The library stays
// loaded: WebKit links the same one later, and finds no vendor in it.
void fixEmptyEglVendors() {
    const auto vendors = variable(kEglVendors);
    ::setenv(kEglVendors, "", 1);
    if (void* egl = ::dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL)) {
        if (auto query = reinterpret_cast<EglQueryString>(::dlsym(egl, "eglQueryString"))) {
            query(nullptr, kEglExtensions);  // EGL_NO_DISPLAY: the client extensions
        }
    }
    restore(kEglVendors, vendors);
}

}  // namespace

int threadCount() {
    std::error_code error;
    int n = 0;
    std::filesystem::directory_iterator it("/proc/self/task", error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) ++n;
    return error ? 0 : n;
}

DesktopPreparation prepareDesktopEnvironment() {
    DesktopPreparation preparation;
    // Decided once, from the kernel's view of the machine: no GL context is made for it.
    preparation.softwareRendering = accelerationFor(readGpuFacts()) == Acceleration::never;
    preparation.threads = threadCount();
    // Somebody started a thread after all (a preloaded library): leave the environment alone.
    if (preparation.threads != 1) return preparation;

    if (preparation.softwareRendering) {
        fixEmptyEglVendors();
        preparation.changed.push_back({kGdkGl, variable(kGdkGl)});
        ::setenv(kGdkGl, "disable", 1);
    }
    // WebKit mounts the cache folder (GLib's, from XDG_CACHE_HOME, read once) into the web
    // process's sandbox, read-write: every other program's cache would be open to the page. The
    // app's processes get a cache folder of their own instead, made now, since the mount needs it.
    const auto folders =
        webDataFolders(home(), std::getenv("XDG_DATA_HOME"), std::getenv(kCacheHome));
    if (!folders.libraryCache.empty() && makePrivateFolders(folders.libraryCache) == 0) {
        preparation.changed.push_back({kCacheHome, variable(kCacheHome)});
        ::setenv(kCacheHome, folders.libraryCache.c_str(), 1);
    }
    if (!isSet(kStartupId) && isSet(kActivationToken)) {
        ::setenv(kStartupId, std::getenv(kActivationToken), 1);
        ::unsetenv(kActivationToken);
    }
    // Still one thread: nothing above started one (checked by the tests).
    preparation.threads = std::max(preparation.threads, threadCount());
    return preparation;
}

}  // namespace quovan
