#include "launch/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "base/login_start.h"
#include "base/start_timeline.h"
#include "launch/desktop_environment.h"
#include "launch/dispatch.h"
#include "platform/desktop_entry.h"

namespace quovan {

static_assert(DESKTOP_NO_DISPLAY == QUOVAN_DESKTOP_NO_DISPLAY);

namespace {

std::string executableFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

std::vector<std::string> moduleCandidates() {
    const std::string folder = executableFolder();
    return {folder + "/" + DESKTOP_MODULE, folder + "/../lib/quovan-hub/" + DESKTOP_MODULE};
}

}  // namespace

int startDesktop(const Settings& settings, const TestHooks& hooks, int argc, char** argv, Io io) {
    timeline::mark("desktop face");
    // Before the module is loaded: its libraries start threads.
    const DesktopPreparation prepared = prepareDesktopEnvironment();
    if (!prepared.notice.empty()) putLine(io.err, prepared.notice);
    if (!hooks.startLog.empty()) {
        std::ofstream(hooks.startLog) << "threads=" << prepared.threads << "\n"
                                      << "software=" << prepared.softwareRendering << "\n"
                                      << "cache=" << prepared.libraryCache << "\n";
    }
    void* module = nullptr;
    std::string lastError = "not found";
    for (const auto& candidate : moduleCandidates()) {
        if (::access(candidate.c_str(), F_OK) != 0) continue;
        timeline::mark("loading the desktop module");
        module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        timeline::mark("desktop module loaded");
        if (module != nullptr) break;
        lastError = ::dlerror();
    }
    auto entry = module ? reinterpret_cast<QuovanDesktopMain>(::dlsym(module, QUOVAN_DESKTOP_ENTRY))
                        : nullptr;
    if (entry == nullptr) {
        putLine(io.err,
                std::string("quovan-hub: the desktop face is not available in this build (") +
                    DESKTOP_MODULE + ": " + lastError + ")");
        return DESKTOP_UNAVAILABLE;
    }
    QuovanDesktopSettings c{};
    c.abi = QUOVAN_DESKTOP_ABI;
    c.hub = settings.HUB.text.c_str();
    c.userAgent = settings.USER_AGENT.c_str();
    for (std::size_t i = 0; i < settings.INSIDE.size(); ++i)
        c.inside[i] = settings.INSIDE[i].c_str();
    c.panelWidth = settings.PANEL_WIDTH;
    c.openLog = hooks.openLog.empty() ? nullptr : hooks.openLog.c_str();
    c.mockCaptureDevices = hooks.mockCaptureDevices ? 1 : 0;
    c.softwareRendering = prepared.softwareRendering ? 1 : 0;
    std::vector<QuovanGivenVariable> given;
    for (const auto& variable : prepared.changed) {
        given.push_back(
            {variable.name.c_str(), variable.value ? variable.value->c_str() : nullptr});
    }
    c.givenVariables = given.data();
    c.givenVariableCount = static_cast<int>(given.size());
    c.libraryCache = prepared.libraryCache.empty() ? nullptr : prepared.libraryCache.c_str();
    c.webDataFolder = prepared.webData.data.c_str();
    c.webCacheFolder = prepared.webData.cache.c_str();
    c.oldWebDataFolder = prepared.webData.oldData.c_str();
    c.startedAtLogin = startedAtLogin(commandArguments(argc, argv)) ? 1 : 0;
    const int status = entry(&c, argc, argv);
    if (status == DESKTOP_NO_DISPLAY) {
        putLine(io.err,
                "quovan-hub: no display found for the desktop face; the command words --rights, "
                "--run, check, memos and copy work without one");
    }
    return status;
}

}  // namespace quovan
