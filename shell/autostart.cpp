/*
 * Keeps the desktop entry that starts the app at login: builds its text, tells whether it is
 * enabled, writes, removes and repairs it. Writing goes from loginProgram, which picks a bare name
 * or a path, through execArgument, which quotes it, to entryText. Repair goes the other way first:
 * execProgram undoes the quoting to learn which program the entry names, and only if that file is
 * gone does withProgram put in a new one. File lookups go through the two functions in
 * ProgramFiles, so the decisions themselves do not touch the disk directly.
 */
#include "shell/autostart.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/app_id.h"
#include "base/login_start.h"
#include "base/whole_file.h"

namespace quovan::autostart {

namespace {

// Characters that make an Exec argument need quotes (the desktop entry specification's list).
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
// Inside quotes these take a backslash.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

bool isControl(char c) {
    // Where char is signed, the bytes of a UTF-8 letter are negative and would pass for control
    // characters without the cast.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

// The value of a line "key=value", spaces around "=" allowed; nothing for another key.
std::optional<std::string_view> valueOf(std::string_view line, std::string_view key) {
    if (!line.starts_with(key)) return std::nullopt;
    line.remove_prefix(key.size());
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    // This also turns away longer keys: "ExecOther=x" starts with "Exec", but an "O" follows where
    // "=" must stand.
    if (line.empty() || line.front() != '=') return std::nullopt;
    line.remove_prefix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Whether a line says "key=value", trailing spaces allowed too.
bool hasLine(std::string_view line, std::string_view key, std::string_view value) {
    auto found = valueOf(line, key);
    if (!found) return false;
    while (!found->empty() && (found->back() == ' ' || found->back() == '\r')) {
        found->remove_suffix(1);
    }
    return *found == value;
}

std::optional<std::string> readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ProgramFiles systemProgramFiles() {
    ProgramFiles files;
    // Gives the path with all links resolved, and only for an executable regular file, so two
    // names of one program compare equal.
    files.program = [](const std::string& path) -> std::optional<std::string> {
        char resolved[PATH_MAX];
        struct stat st {};
        if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
        if (::stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        if (::access(resolved, X_OK) != 0) return std::nullopt;
        return std::string(resolved);
    };
    // The lambda holds its own copy of program and so does not depend on the ProgramFiles it was
    // made in.
    files.search = [program =
                        files.program](const std::string& name) -> std::optional<std::string> {
        if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
        const char* path = std::getenv("PATH");
        std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
        while (true) {
            const auto colon = rest.find(':');
            // After the last colon, npos as the length takes the whole remainder, so the final
            // folder is tried before the loop gives up.
            const std::string_view folder = rest.substr(0, colon);
            // An empty element would be the current folder, which means nothing at login.
            if (!folder.empty()) {
                if (auto found = program(std::string(folder) + "/" + name)) return found;
            }
            if (colon == std::string_view::npos) return std::nullopt;
            rest.remove_prefix(colon + 1);
        }
    };
    return files;
}

// Prefers the bare name, but only when PATH leads to the very file that is running. For
// /usr/bin/app the answer is "app" if the search finds that file first, and the full path if
// another "app" comes earlier or none is found.
std::optional<std::string> loginProgram(const std::string& running, const ProgramFiles& files) {
    std::string path = running;
    // A file may really be named so: only a name that is not there now is read as the mark.
    if (running.ends_with(kReplacedSuffix) && !files.program(running)) {
        path.resize(running.size() - kReplacedSuffix.size());
        if (!files.program(path)) return std::nullopt;  // the program was removed, not replaced
    }
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const auto resolved = files.program(path); resolved && !name.empty()) {
        if (const auto found = files.search(name); found && *found == *resolved) return name;
    }
    return path;
}

// Reads the first Exec line and undoes execArgument's steps in reverse: string escapes, then
// quotes, then doubled percent signs. No value means no Exec line, an unclosed quote or an empty
// program.
std::optional<std::string> execProgram(std::string_view entry) {
    std::optional<std::string_view> value;
    while (!entry.empty() && !value) {
        const auto end = entry.find('\n');
        value = valueOf(entry.substr(0, end), "Exec");
        entry.remove_prefix(end == std::string_view::npos ? entry.size() : end + 1);
    }
    if (!value) return std::nullopt;
    // The value's own escapes first.
    std::string exec;
    for (std::size_t i = 0; i < value->size(); ++i) {
        char c = (*value)[i];
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (c == '\\' && i + 1 < value->size()) {
            const char next = (*value)[++i];
            c = next == 's'   ? ' '
                : next == 'n' ? '\n'
                : next == 't' ? '\t'
                : next == 'r' ? '\r'
                              : next;
        }
        exec += c;
    }
    // Then the first argument, quoted or not.
    std::string program;
    std::size_t i = 0;
    if (!exec.empty() && exec.front() == '"') {
        for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            program += exec[i];
        }
        if (i == exec.size()) return std::nullopt;  // no closing quote
    } else {
        for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i) program += exec[i];
    }
    std::string unescaped;  // %% is a percent sign
    for (std::size_t j = 0; j < program.size(); ++j) {
        unescaped += program[j];
        // Skips the second sign of a pair, so "50%%" becomes "50%", while a single "%" passes
        // through unchanged.
        if (program[j] == '%' && j + 1 < program.size() && program[j + 1] == '%') ++j;
    }
    if (unescaped.empty()) return std::nullopt;
    return unescaped;
}

bool isDeadProgram(const std::string& program, const ProgramFiles& files) {
    // A bare name is never called dead: it depends on the PATH at login, which may differ from
    // this process's.
    if (program.find('/') == std::string::npos) return false;
    return !files.program(program);
}

// Changes the first Exec line only, replacing it whole, earlier arguments included. Every other
// line is copied as it stands, so the user's own edits survive.
std::optional<std::string> withProgram(std::string_view entry, const std::string& program) {
    const auto exec = execArgument(program);
    if (!exec) return std::nullopt;
    std::string out;
    bool replaced = false;
    while (!entry.empty()) {
        const auto end = entry.find('\n');
        const std::string_view line = entry.substr(0, end);
        if (!replaced && valueOf(line, "Exec")) {
            out += "Exec=" + *exec + " " + std::string(AT_LOGIN_ARGUMENT);
            replaced = true;
        } else {
            out += line;
        }
        // A last line without a newline stays without one.
        if (end != std::string_view::npos) out += '\n';
        entry.remove_prefix(end == std::string_view::npos ? entry.size() : end + 1);
    }
    if (!replaced) return std::nullopt;
    return out;
}

std::string entryPath(const std::string& configDirectory) {
    return configDirectory + "/autostart/" + kDesktopId;
}

// Quotes first, then doubles every backslash. For the argument a b$ the space and the dollar sign
// call for quotes, giving "a b\$", and the doubling makes it "a b\\$". A control character gives
// no value.
std::optional<std::string> execArgument(std::string_view argument) {
    if (argument.empty()) return "\"\"";
    std::string quoted;
    bool needsQuotes = false;
    for (const char c : argument) {
        if (isControl(c)) return std::nullopt;
        if (kReserved.find(c) != std::string_view::npos) needsQuotes = true;
    }
    if (needsQuotes) quoted += '"';
    for (const char c : argument) {
        if (c == '%') {
            quoted += "%%";  // a field code otherwise
            continue;
        }
        if (needsQuotes && kEscapedInQuotes.find(c) != std::string_view::npos) quoted += '\\';
        quoted += c;
    }
    if (needsQuotes) quoted += '"';
    // The value itself is read with the string escapes first: every backslash is written twice.
    std::string value;
    for (const char c : quoted) {
        value += c;
        if (c == '\\') value += '\\';
    }
    return value;
}

std::optional<std::string> entryText(const std::string& program) {
    const auto exec = execArgument(program);
    if (!exec) return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quovan Hub\n"
           "Comment=Starts Quovan Hub out of sight when you log in\n"
           "Exec=" +
           *exec + " " + std::string(AT_LOGIN_ARGUMENT) +
           "\n"
           "Icon=quovan-hub\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// A missing or unreadable file counts as off. Otherwise one switching-off line anywhere is enough,
// and an entry with neither key is on.
bool isEnabled(const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (hasLine(line, "Hidden", "true") ||
            hasLine(line, "X-GNOME-Autostart-enabled", "false")) {
            return false;
        }
    }
    return true;
}

bool write(const std::string& path, const std::string& text) {
    std::error_code error;
    // The error argument keeps a failure here from throwing; the function's result comes from the
    // write alone.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    // Readable by the session's starter like any settings file.
    return writeFileWhole(path, text, 0644);
}

bool remove(const std::string& path) {
    // An entry that was already gone counts as removed.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// True only when a repaired entry was written; false covers both nothing to mend and a failed
// step.
bool mend(const std::string& path, const std::string& running, const ProgramFiles& files) {
    const auto text = readText(path);
    if (!text) return false;
    const auto program = execProgram(*text);
    if (!program || !isDeadProgram(*program, files)) return false;
    const auto chosen = loginProgram(running, files);
    // loginProgram can hand back a path that does not exist, when the running file is gone without
    // the mark. Checking again avoids swapping one dead program for another.
    if (!chosen || isDeadProgram(*chosen, files)) return false;
    const auto mended = withProgram(*text, *chosen);
    return mended && write(path, *mended);
}

}  // namespace quovan::autostart
