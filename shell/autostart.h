#pragma once
// "Start at Login": an XDG autostart entry (autostart/ in the user's settings folder) whose Exec
// line starts this program with the login argument, so that it starts out of sight.

#include <functional>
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

// What the file system says about programs, as the choice of the Exec program asks it.
struct ProgramFiles {
    // The resolved path of the executable file at `path`; nothing where none is.
    std::function<std::optional<std::string>(const std::string& path)> program;
    // The resolved path of the program the search path finds for a bare `name`; nothing if none.
    std::function<std::optional<std::string>(const std::string& name)> search;
};

// The system's answers: realpath and execute permission, and PATH as the session's starter
// searches it.
ProgramFiles systemProgramFiles();

// What /proc/self/exe reads once the running program's file was replaced (a package upgrade).
inline constexpr std::string_view kReplacedSuffix = " (deleted)";

// The program a login entry should start, from the running program's path as the system reads
// it: that path without the mark of a replaced file (when a program now stands there), and the
// bare name where the search path finds that same program, so the entry survives upgrades and
// moves. Nothing when no program stands where the running one came from.
std::optional<std::string> loginProgram(const std::string& running, const ProgramFiles& files);

// The program of an entry's Exec line, its first argument unquoted; nothing without one.
std::optional<std::string> execProgram(std::string_view entry);

// Whether an entry's program can no longer start: the path of a replaced file, or a path where
// no program is. A bare name is searched at login, and counts as alive.
bool isDeadProgram(const std::string& program, const ProgramFiles& files);

// The entry with its Exec program replaced, every other line as it was (switched off stays
// off); nothing when the entry has no Exec line or the program cannot stand in one.
std::optional<std::string> withProgram(std::string_view entry, const std::string& program);

// Whether an entry at `path` starts the app: it exists and the user has not switched it off
// (Hidden=true, or GNOME's X-GNOME-Autostart-enabled=false).
bool isEnabled(const std::string& path);

// Writes the entry whole (a temporary file renamed over it), making the folder if needed.
bool write(const std::string& path, const std::string& text);
// Removes the entry; answers whether none is left.
bool remove(const std::string& path);

// Mends an entry an earlier version wrote with a program that can no longer start (see
// isDeadProgram), pointing it at `running` as loginProgram chooses. Answers whether it wrote.
bool mend(const std::string& path, const std::string& running, const ProgramFiles& files);

}  // namespace quovan::autostart
