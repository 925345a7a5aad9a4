#pragma once
// "Start at Login": an XDG autostart entry (autostart/ in the user's settings folder) whose Exec
// line starts this program with the login argument, so that it starts out of sight.

#include <optional>
#include <string>
#include <string_view>

namespace quovan::autostart {

// The entry's file, in the user's settings folder (on Linux $XDG_CONFIG_HOME, else ~/.config).
std::string entryPath(const std::string& configDirectory);

// One argument of an Exec line, quoted and escaped as desktop entries want it; nothing for text
// no Exec line can hold (control characters).
std::optional<std::string> execArgument(std::string_view argument);

// The whole entry for a program file; nothing when its path cannot stand in an Exec line.
std::optional<std::string> entryText(const std::string& program);

// Whether an entry at `path` starts the app: it exists and the user has not switched it off
// (Hidden=true, or GNOME's X-GNOME-Autostart-enabled=false).
bool isEnabled(const std::string& path);

// Writes the entry whole (a temporary file renamed over it), making the folder if needed.
bool write(const std::string& path, const std::string& text);
// Removes the entry; answers whether none is left.
bool remove(const std::string& path);

}  // namespace quovan::autostart
