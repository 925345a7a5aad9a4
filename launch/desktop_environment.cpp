#include "launch/desktop_environment.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "base/app_folders.h"
#include "base/home.h"
#include "base/paths.h"
#include "launch/gpu_choice.h"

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

bool present(const std::optional<std::string>& value) {
    return value && !value->empty();
}

// EGL's own types, spelled out so that no GL header is needed here: EGLDisplay is a pointer,
// EGLint a 32-bit integer.
using EglQueryString = const char* (*)(void* display, std::int32_t name);
constexpr std::int32_t kEglExtensions = 0x3055;

// Loads libglvnd's EGL and makes it read its vendor list now. The library stays loaded: WebKit
// links the same one later, and keeps the list it read.
void loadEgl() {
    if (void* egl = ::dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL)) {
        if (auto query = reinterpret_cast<EglQueryString>(::dlsym(egl, "eglQueryString"))) {
            query(nullptr, kEglExtensions);  // EGL_NO_DISPLAY: the client extensions
        }
    }
}

EnvironmentChange setTo(const char* name, std::string value, ForPrograms programs,
                        std::string reason) {
    return {EnvironmentStep::set, name, std::move(value), programs, std::move(reason)};
}

EnvironmentChange unset(const char* name, ForPrograms programs, std::string reason) {
    return {EnvironmentStep::unset, name, {}, programs, std::move(reason)};
}

// The changes of a process with one thread.
std::vector<EnvironmentChange> changesFor(const EnvironmentFacts& facts) {
    const EnvironmentVariables& given = facts.given;
    std::vector<EnvironmentChange> changes;
    if (facts.softwareRendering) {
        changes.push_back(setTo(kEglVendors, "", ForPrograms::asChanged,
                                "libglvnd reads its EGL vendors once: none in the app's process"));
        changes.push_back({EnvironmentStep::loadEgl,
                           "libEGL.so.1",
                           {},
                           ForPrograms::asChanged,
                           "fixes the empty vendor list before WebKit opens an EGL display"});
        changes.push_back(given.eglVendors
                              ? setTo(kEglVendors, *given.eglVendors, ForPrograms::asChanged,
                                      "WebKit's processes keep the EGL vendors they were given")
                              : unset(kEglVendors, ForPrograms::asChanged,
                                      "WebKit's processes keep the EGL vendors they were given"));
        changes.push_back(setTo(kGdkGl, "disable", ForPrograms::asGiven,
                                "GDK makes no GL context as it opens the display"));
    }
    // WebKit mounts the cache folder (GLib's, from XDG_CACHE_HOME, read once) into the web
    // process's sandbox, read-write: every other program's cache would be open to the page.
    if (!facts.libraryCache.empty()) {
        changes.push_back(setTo(kCacheHome, facts.libraryCache, ForPrograms::asGiven,
                                "the libraries of the app's processes cache apart from every "
                                "other program's, which the page's sandbox would see"));
    }
    if (present(given.activationToken) && !present(given.startupId)) {
        changes.push_back(setTo(kStartupId, *given.activationToken, ForPrograms::asChanged,
                                "GTK 3 reads only this one, as GDK is loaded"));
    }
    if (given.activationToken) {
        changes.push_back(unset(kActivationToken, ForPrograms::asChanged,
                                "the token is used once: programs the app opens never get it"));
    }
    return changes;
}

std::string leftAlone(const std::vector<EnvironmentChange>& changes) {
    std::vector<std::string> names;
    for (const auto& change : changes) {
        if (change.step != EnvironmentStep::set && change.step != EnvironmentStep::unset) continue;
        if (std::find(names.begin(), names.end(), change.name) == names.end()) {
            names.push_back(change.name);
        }
    }
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
    return list;
}

}  // namespace

int threadCount() {
    std::error_code error;
    int n = 0;
    std::filesystem::directory_iterator it("/proc/self/task", error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) ++n;
    return error ? 0 : n;
}

EnvironmentPlan planDesktopEnvironment(const EnvironmentFacts& facts) {
    EnvironmentPlan plan;
    plan.libraryCache = facts.libraryCache;
    // The mount needs the folder; making it is safe however many threads run.
    if (!facts.libraryCache.empty()) {
        plan.changes.push_back({EnvironmentStep::makeFolder,
                                facts.libraryCache,
                                {},
                                ForPrograms::asChanged,
                                "WebKit mounts it into the page's sandbox only when it exists"});
    }
    auto changes = changesFor(facts);
    if (facts.threads == 1) {
        plan.changes.insert(plan.changes.end(), changes.begin(), changes.end());
        return plan;
    }
    // Somebody started a thread after all (a preloaded library): leave the variables alone.
    // The spent token still stays away from programs the app opens, through their launch context.
    if (facts.given.activationToken) plan.forPrograms.push_back({kActivationToken, std::nullopt});
    const std::string names = leftAlone(changes);
    if (names.empty()) return plan;
    plan.notice = "quovan-hub: ";
    plan.notice += facts.threads > 1
                       ? std::to_string(facts.threads) +
                             " threads ran before the desktop face was prepared (a preloaded "
                             "library?)"
                       : "the threads of the process could not be counted";
    plan.notice += ", so its environment is left as given (" + names + ")";
    if (!plan.libraryCache.empty()) {
        plan.notice += "; the page's sandbox still gets the app's own cache folder";
    }
    return plan;
}

EnvironmentFacts readEnvironmentFacts(std::string libraryCache) {
    EnvironmentFacts facts;
    facts.given = {variable(kGdkGl), variable(kEglVendors), variable(kStartupId),
                   variable(kActivationToken), variable(kCacheHome)};
    facts.threads = threadCount();
    // Decided once, from the kernel's view of the machine: no GL context is made for it.
    facts.softwareRendering = accelerationFor(readGpuFacts()) == Acceleration::never;
    facts.libraryCache = std::move(libraryCache);
    return facts;
}

AppliedEnvironment applyDesktopEnvironment(const EnvironmentPlan& plan) {
    AppliedEnvironment applied;
    const auto unmade = [&](const std::string& folder) {
        return std::any_of(applied.unmade.begin(), applied.unmade.end(),
                           [&](const auto& failed) { return failed.first == folder; });
    };
    for (const auto& change : plan.changes) {
        const char* name = change.name.c_str();
        switch (change.step) {
            case EnvironmentStep::makeFolder:
                if (const int error = makePrivateFolders(change.name); error != 0) {
                    applied.unmade.emplace_back(change.name, error);
                }
                break;
            case EnvironmentStep::loadEgl:
                loadEgl();
                break;
            case EnvironmentStep::set:
            case EnvironmentStep::unset: {
                if (change.step == EnvironmentStep::set && unmade(change.value)) break;
                if (change.programs == ForPrograms::asGiven) {
                    applied.changed.push_back({change.name, variable(name)});
                }
                if (change.step == EnvironmentStep::set) {
                    ::setenv(name, change.value.c_str(), 1);
                } else {
                    ::unsetenv(name);
                }
                break;
            }
        }
    }
    return applied;
}

DesktopPreparation prepareDesktopEnvironment() {
    // From the variables as the app was given them, before the step changes XDG_CACHE_HOME.
    const WebDataFolders folders =
        webDataFolders(home(), std::getenv("XDG_DATA_HOME"), std::getenv(kCacheHome));
    EnvironmentFacts facts = readEnvironmentFacts(folders.libraryCache);
    EnvironmentPlan plan = planDesktopEnvironment(facts);
    const AppliedEnvironment applied = applyDesktopEnvironment(plan);
    DesktopPreparation preparation;
    preparation.softwareRendering = facts.softwareRendering;
    preparation.changed = applied.changed;
    preparation.changed.insert(preparation.changed.end(), plan.forPrograms.begin(),
                               plan.forPrograms.end());
    preparation.libraryCache = plan.libraryCache;
    preparation.notice = plan.notice;
    preparation.webData = folders;
    for (const auto& [folder, error] : applied.unmade) {
        if (folder != plan.libraryCache) continue;
        // No folder of its own: the plan as it stands without one says what was left alone.
        facts.libraryCache.clear();
        preparation.libraryCache.clear();
        preparation.notice = planDesktopEnvironment(facts).notice;
        if (!preparation.notice.empty()) preparation.notice += "\n";
        preparation.notice += "quovan-hub: could not make " + folder + " (" + std::strerror(error) +
                              "), so the page's sandbox gets the cache folder the app was given";
    }
    // Still one thread: nothing above started one (checked by the tests).
    preparation.threads =
        facts.threads == 1 ? std::max(facts.threads, threadCount()) : facts.threads;
    return preparation;
}

}  // namespace quovan
