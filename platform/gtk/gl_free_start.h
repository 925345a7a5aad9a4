#pragma once
// Where WebKit paints the page in software, the app's own process never draws with GL: the page
// arrives as shared-memory images and GTK's widgets are drawn with cairo. Yet GDK on X11 makes a
// GLX context at start to pick its visuals, and WebKit opens an EGL display to see what the web
// process could share with it; each loads Mesa's driver and, through it, LLVM, some 20 MiB of
// the process's memory that nothing then uses. The web process keeps its own EGL display (WebGL
// runs there), and programs the app starts see the environment unchanged.

#include <optional>
#include <string>

namespace quovan::gtk {

class GlFreeStart {
  public:
    // With `active`, keeps GL out of this process from now on. Call it while the process has
    // one thread, before GTK opens the display.
    explicit GlFreeStart(bool active);
    // Gives back the environment GDK read; call it once GTK is initialised.
    void gtkInitialised();
    ~GlFreeStart() { gtkInitialised(); }

    GlFreeStart(const GlFreeStart&) = delete;
    GlFreeStart& operator=(const GlFreeStart&) = delete;

  private:
    bool restorePending_ = false;
    std::optional<std::string> gdkGl_;  // the value GDK_GL had before, if any
};

}  // namespace quovan::gtk
