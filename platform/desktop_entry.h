#pragma once
// The one door between the executable and the desktop module. A C interface on purpose: the two
// sides are linked separately (the executable carries its own C++ runtime), so no C++ object may
// cross.

extern "C" {

#define QUOVAN_DESKTOP_ABI 6
#define QUOVAN_DESKTOP_ENTRY "quovan_desktop_main"

// A variable as the app was given it (value null: it was not set).
struct QuovanGivenVariable {
    const char* name;
    const char* value;
};

struct QuovanDesktopSettings {
    int abi;          // QUOVAN_DESKTOP_ABI
    const char* hub;  // the start address, already checked
    const char* userAgent;
    const char* inside[3];  // the hosts whose pages stay in the window
    double panelWidth;
    // Test builds only (null in the shipped executable): a file that records the URLs the app
    // would hand to the system instead of opening them.
    const char* openLog;
    // Test builds only (0 in the shipped executable): the engine's stand-in camera and microphone,
    // so that a page's request for them can be answered on a machine without any.
    int mockCaptureDevices;
    // How the executable prepared the process before it loaded the module: the module changes no
    // environment variable itself, since other threads run by then. 1: no usable GPU, so pages
    // are painted in software and GL is kept out of this process.
    int softwareRendering;
    // What programs the app opens get in place of what the process now holds: the variables it
    // changed, as given, and a spent activation token it could not take away (value null).
    const struct QuovanGivenVariable* givenVariables;
    int givenVariableCount;
    // 1: started by the login entry (its argument first), so the window starts out of sight.
    int startedAtLogin;
    // The cache folder of the app's processes, made already (null: none). WebKit mounts GLib's
    // cache folder into the page's sandbox read-write; the module makes it this one in GLib
    // itself, since the executable could not set XDG_CACHE_HOME where threads ran before it.
    const char* libraryCache;
    // Where the web data and WebKit's caches belong, and where earlier versions kept the data
    // (base/app_folders.h: webDataFolders), decided from the variables as the app was given them;
    // empty: no folder outside the script folders, so they stay in memory. The App moves the old
    // data there and places them.
    const char* webDataFolder;
    const char* webCacheFolder;
    const char* oldWebDataFolder;
};

// What the module answers when no display can be opened; the executable says so on stderr.
#define QUOVAN_DESKTOP_NO_DISPLAY 68

// Runs the desktop face until it quits; answers the process's exit status.
typedef int (*QuovanDesktopMain)(const struct QuovanDesktopSettings* settings, int argc,
                                 char** argv);

}  // extern "C"
