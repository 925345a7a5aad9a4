#include "platform/gtk/gl_free_start.h"

#include <EGL/egl.h>
#include <glib.h>

namespace quovan::gtk {

namespace {

constexpr const char* kGdkGl = "GDK_GL";
// libglvnd's list of EGL vendors: read once, at the process's first EGL call.
constexpr const char* kEglVendors = "__EGL_VENDOR_LIBRARY_FILENAMES";

std::optional<std::string> variable(const char* name) {
    const char* value = g_getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
        g_setenv(name, value->c_str(), TRUE);
    } else {
        g_unsetenv(name);
    }
}

}  // namespace

GlFreeStart::GlFreeStart(bool active) {
    if (!active) return;
    // An empty vendor list, fixed for this process by asking EGL something now: WebKit's later
    // look at EGL then finds no display and leaves the drivers unloaded.
    const auto vendors = variable(kEglVendors);
    g_setenv(kEglVendors, "", TRUE);
    eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    restore(kEglVendors, vendors);
    // GDK reads this as it opens the display.
    gdkGl_ = variable(kGdkGl);
    g_setenv(kGdkGl, "disable", TRUE);
    restorePending_ = true;
}

void GlFreeStart::gtkInitialised() {
    if (!restorePending_) return;
    restorePending_ = false;
    restore(kGdkGl, gdkGl_);
}

}  // namespace quovan::gtk
