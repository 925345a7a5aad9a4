#pragma once

#include <string>

#include "base/io.h"
#include "base/settings.h"

namespace quovan {

// Test-build additions to the settings; empty in the shipped executable.
struct TestHooks {
    std::string openLog;
    bool mockCaptureDevices = false;  // camera and microphone are the engine's stand-ins
    // A file told how the process was prepared for the desktop face before the module was loaded:
    // "threads=<n>" (the threads while the environment was changed), "software=<0|1>" and
    // "cache=<folder>" (GLib's cache folder in the module; empty: none).
    std::string startLog;
};

// The file name of the desktop module, which only the desktop path loads.
inline constexpr const char* DESKTOP_MODULE = "quovan-hub-desktop.so";

// Exit status when the desktop face cannot be loaded: none of the command statuses.
inline constexpr int DESKTOP_UNAVAILABLE = 69;
// Exit status when no display can be opened: the command words still work.
inline constexpr int DESKTOP_NO_DISPLAY = 68;

// Loads the desktop module from beside the executable (or its lib folder) and runs it.
int startDesktop(const Settings& settings, const TestHooks& hooks, int argc, char** argv, Io io);

}  // namespace quovan
