#pragma once
// The main window's place: where it opens, what of it is remembered between runs and which
// monitor it is on. Plain functions of what the display tells (monitors, work areas, the window's
// state) and of the saved frame, so that every decision is tested without a display; the GTK
// window only carries them out. Frames are the visible window (header bar and page) in logical
// pixels, in root coordinates with y downward.

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/gtk/rules/frame_store.h"
#include "platform/ui.h"

namespace quovan::gtk {

// The monitors as the display tells them: each one's area and work area (without panels, docks
// and bars), the primary one, and whether the display tells and honours window positions (X11).
struct ScreenLayout {
    std::vector<platform::Screen> monitors;
    std::size_t primary = 0;
    bool positionsKnown = true;
};

// The monitor holding the largest part of `frame` (the first of equals); nothing when the frame
// lies on none.
std::optional<std::size_t> monitorHoldingMost(platform::Rect frame,
                                              const std::vector<platform::Screen>& monitors);

// Margins around what the user sees of a toplevel: GTK's invisible shadows on X11.
struct Margins {
    double left = 0, right = 0, top = 0, bottom = 0;
    friend bool operator==(const Margins&, const Margins&) = default;
};

// `_GTK_FRAME_EXTENTS` as the X server holds them, in device pixels, in the logical pixels of a
// window drawn at `scale` (GDK's positions and sizes are logical).
Margins logicalMargins(Margins device, int scale);

// What the user sees of a toplevel whose whole window is `outer`, all in logical pixels.
platform::Rect visibleWithin(platform::Rect outer, Margins margins);

// What the window opens with.
struct Opening {
    platform::Rect frame;    // the visible frame; its position counts only where `placed`
    bool placed = false;     // the app places the window; else the desktop does
    bool exactly = false;    // the visible frame, any border of the window manager's included,
                             // must come out as asked; else the page takes the size asked for
                             // (header bar below) and a border comes on top
    bool maximized = false;  // maximized over `frame`
    friend bool operator==(const Opening&, const Opening&) = default;
};

// The first window: `page` below a header bar of `header` where that fits the primary monitor's
// work area with room for a border, otherwise the largest that fits, border included; centred
// in the work area.
Opening firstOpening(platform::Size page, double header, const ScreenLayout& layout);

// The window opening with what was saved (nothing: the first window). A size without a position
// is centred in the work area. A saved place counts only where the header bar and most of the
// window lie on present monitors; otherwise the window is brought wholly into the work area of
// the monitor that holds most of it, or centred on the primary one when it lies on none. A saved
// frame that is exactly the narrow panel (`panelWidth` wide at a work area's right edge, its whole
// height), as versions that saved the panel left it, opens as the first window.
Opening openingFor(const std::optional<SavedWindow>& saved, platform::Size page, double header,
                   double panelWidth, const ScreenLayout& layout);

// The full window at one moment: the frame it has in the normal state (or returns to, when
// maximized), and whether it is maximized.
struct FullWindow {
    std::optional<platform::Rect> frame;
    bool maximized = false;
    friend bool operator==(const FullWindow&, const FullWindow&) = default;
};

// What the GTK window knows of its state.
struct WindowState {
    bool mapped = false;  // on screen, not hidden
    bool maximized = false;
    bool iconified = false;
    std::optional<platform::Rect> visible;     // the visible frame now, where mapped
    std::optional<platform::Rect> lastNormal;  // last settled frame neither maximized nor iconified
    std::optional<platform::Rect> hiddenAt;    // where it stood when it was hidden
    // While the window is the narrow panel: the full window it expands to.
    std::optional<FullWindow> beforePanel;
};

// The full window the state stands for, whatever state the window is in (the panel, maximized,
// hidden, iconified).
FullWindow fullWindowOf(const WindowState& state);

// What is saved for the full window: its size, its position where positions are known, and the
// maximized state. Without a frame (maximized before any other frame was seen), the size and
// place saved before stand; nothing when there is none.
std::optional<SavedWindow> windowToSave(const FullWindow& full, bool positionsKnown,
                                        const std::optional<SavedWindow>& before);

}  // namespace quovan::gtk
