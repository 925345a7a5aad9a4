#pragma once
// Shortcuts and actions as a Linux desktop spells them: menu accelerators, the symbols in texts
// the user reads, the title bar's double click, and the window's action names. Plain functions
// without GUI types, tested without a display.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace quovan::gtk {

// A GTK accelerator ("<Control><Shift>k") for a menu key equivalent and modifier mask; the
// command modifier is Control. A capital letter carries Shift, as it does in the menu model.
// Nothing for an empty or unknown key.
std::optional<std::string> acceleratorFor(std::string_view keyEquivalent,
                                          platform::KeyModifiers modifiers);
// Every accelerator of a menu key equivalent: acceleratorFor's first (the one the menu shows),
// then the other keys that mean the same to users, as in browsers: "+" also as "=" (the same key
// without Shift on many keyboards) and the keypad's plus, "-" also as the keypad's minus, "0" also
// as the keypad's 0. Empty where acceleratorFor has nothing.
std::vector<std::string> acceleratorsFor(std::string_view keyEquivalent,
                                         platform::KeyModifiers modifiers);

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

// The window's own action that opens the menu from the keyboard, and its key: F10, which opens
// the menu bar of other GTK applications.
inline constexpr const char* kOpenMenuAction = "openMenu";
inline constexpr const char* kOpenMenuAccelerator = "F10";

}  // namespace quovan::gtk
