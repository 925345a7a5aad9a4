/*
 * Turns the preferences file into a Preferences value and back. loadPreferences reads the file
 * under a size limit and hands its text to parsePreferences, which goes line by line under the
 * last group header seen; storePreferences passes the text from preferencesText to writeFileWhole.
 * A failed read gives the defaults, not an error.
 */
#include "shell/preferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "base/fd.h"
#include "base/paths.h"
#include "base/whole_file.h"
#include "shell/spelling.h"

namespace quovan {

namespace {

// preferencesText spells these names out itself, so a renamed group must change there as well.
constexpr std::string_view kZoomGroup = "Zoom";
constexpr std::string_view kSpellingGroup = "Spelling";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A level as the file writes it ("1.25"), read without the locale's decimal mark; what is no
// level is actual size.
double levelOf(std::string_view value) {
    double level = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), level);
    // The number must fill the whole value: "1.25x" gives actual size, while "9" parses and is
    // clamped to 3.0.
    if (error != std::errc() || end != value.data() + value.size()) return zoom::kActualSize;
    return zoom::clamped(level);
}

// An empty value gives an empty list (check nothing), which differs from the nullopt of a bad name
// (never chosen). Empty parts are skipped, so the closing ";" adds no name.
std::optional<std::vector<std::string>> languagesOf(std::string_view value) {
    std::vector<std::string> names;
    while (!value.empty()) {
        const auto end = value.find(';');
        const std::string_view name = trimmed(value.substr(0, end));
        value = end == std::string_view::npos ? std::string_view() : value.substr(end + 1);
        if (name.empty()) continue;
        if (!spelling::isDictionaryName(name)) return std::nullopt;
        names.emplace_back(name);
    }
    return names;
}

// Without a precision to_chars writes the shortest text that reads back as the same double, with
// "." in every locale: 1.1 becomes "1.1".
std::string levelText(double level) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, level);
    return error == std::errc() ? std::string(buffer, end) : "1";
}

}  // namespace

Preferences parsePreferences(std::string_view text) {
    Preferences preferences;
    std::string_view group;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // A header without its "]" clears the group, so the keys below it are skipped instead
            // of landing in the group before.
            group = line.back() == ']' ? line.substr(1, line.size() - 2) : std::string_view();
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (group == kZoomGroup && (key == "window" || key == "panel")) {
            // A repeated key overwrites the earlier one, even when its value is no level and
            // resets to actual size.
            double& level = key == "window" ? preferences.zoom.window : preferences.zoom.panel;
            level = levelOf(value);
        } else if (group == kSpellingGroup && key == "languages") {
            preferences.spellingLanguages = languagesOf(value);
        }
    }
    return preferences;
}

std::string preferencesText(const Preferences& preferences) {
    std::string text = "# The zoom and spelling languages chosen in Quovan Hub's menu.\n";
    text += "[Zoom]\nwindow=" + levelText(preferences.zoom.window) +
            "\npanel=" + levelText(preferences.zoom.panel) + "\n";
    // An absent choice writes no group and an empty one writes a bare "languages=", so both read
    // back as they were.
    if (preferences.spellingLanguages) {
        text += "\n[Spelling]\nlanguages=";
        for (const auto& name : *preferences.spellingLanguages) text += name + ";";
        text += "\n";
    }
    return text;
}

Preferences loadPreferences(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) return {};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > kPreferencesFileLimit) {
        return {};
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked again while reading, since the file may have grown after fstat.
        if (text.size() > kPreferencesFileLimit) return {};
    }
    return parsePreferences(text);
}

bool storePreferences(const std::string& path, const Preferences& preferences) {
    if (makePrivateFolders(parentFolder(path)) != 0) return false;
    // Readable like any settings file.
    return writeFileWhole(path, preferencesText(preferences), 0644);
}

}  // namespace quovan
