#pragma once
// How the core's platform-neutral choices look on a Linux desktop. Plain functions without GUI
// types, so that the tables can be tested without a display.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web.h"

namespace quovan::gtk {

// A GTK accelerator ("<Control><Shift>k") for a menu key equivalent and modifier mask; the
// command modifier is Control. A capital letter carries Shift, as it does in the menu model.
// Nothing for an empty or unknown key.
std::optional<std::string> acceleratorFor(std::string_view keyEquivalent,
                                          unsigned long modifierMask);

// Rewrites the shortcut symbols in a text the user reads: "⌘⇧K" becomes "Ctrl+Shift+K".
std::string linuxShortcutText(std::string_view text);

// The desktop's own double-click choice (GtkSettings "gtk-titlebar-double-click") as a value of
// the title-bar double-click setting: nothing means zoom.
std::optional<std::string> doubleClickChoice(std::string_view gtkChoice);

// The WebKit editing command for an edit action of the menu ("copy:" -> "Copy"), if it is one.
std::optional<std::string> editingCommandFor(std::string_view action);

// The name of a menu item's window action ("terminate:" -> "terminate"): GAction names allow no
// colon. The names are what scripts and tests fire over D-Bus (org.gtk.Actions on the window).
std::string actionNameFor(std::string_view action);

// The launcher badge: a count and whether it shows. A label that is not a whole number hides it.
struct LauncherBadge {
    std::int64_t count = 0;
    bool visible = false;
    friend bool operator==(const LauncherBadge&, const LauncherBadge&) = default;
};
LauncherBadge launcherBadgeFor(const std::optional<std::string>& label);

// Which display GTK should open. On a Wayland desktop whose compositor cannot keep an edge panel
// above other windows (no layer-shell, as on GNOME), the window goes through XWayland, where the
// window manager honours positions, keep-above and activation; elsewhere GTK chooses. A backend
// the user named in GDK_BACKEND is always kept.
enum class DisplayBackend { asGtkChooses, x11 };
struct DisplaySession {
    bool backendNamed = false;  // GDK_BACKEND is set
    bool wayland = false;       // a Wayland compositor answered
    bool layerShell = false;    // and it offers layer-shell surfaces
    bool x11 = false;           // DISPLAY is set (XWayland, or an X server)
};
DisplayBackend displayBackendFor(const DisplaySession& session);

// The locale variables that choose the language of messages, as the C library reads them.
struct LocaleVariables {
    std::string language, all, messages, lang;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
};
// The languages to check spelling in, best first, as dictionary names ("de_DE", "fr"): the
// LANGUAGE list, else the locale's own language (LC_ALL, then LC_MESSAGES, then LANG), without
// encoding or modifier. None for the C locale, which also turns LANGUAGE off (as gettext does).
std::vector<std::string> spellingLanguages(const LocaleVariables& locale);

// The status item's title: the app's name followed by the button title the core set (" 3").
std::string statusItemTitle(std::string_view name, std::string_view buttonTitle);

// The status item's tool-tip heading: the app's name, and what keeps the hub away while it is
// unavailable ("Quovan Hub — offline").
std::string statusItemHeading(std::string_view name, bool available, std::string_view note);

// Why a load failed, from the GError WebKit gave (its domain's name and code). WebKit passes the
// network library's errors on as they are: the resolver's, GIO's, its own and the TLS library's.
platform::LoadError loadErrorFor(std::string_view domain, int code);

}  // namespace quovan::gtk
