#pragma once
// Shortcuts and actions as a Linux desktop spells them: menu accelerators, the symbols in texts
// the user reads, the title bar's double click, and the window's action names. Plain functions
// without GUI types, tested without a display.

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace quovan::gtk
