#include "shell/autostart.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "base/login_start.h"

namespace quovan::autostart {

namespace {

// Characters that make an Exec argument need quotes (the desktop entry specification's list).
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
// Inside quotes these take a backslash.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

bool isControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

// A line "key=value" of the entry, spaces around "=" allowed.
bool hasLine(const std::string& line, std::string_view key, std::string_view value) {
    if (!line.starts_with(key)) return false;
    std::string_view rest(line);
    rest.remove_prefix(key.size());
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty() || rest.front() != '=') return false;
    rest.remove_prefix(1);
    while (!rest.empty() && (rest.front() == ' ')) rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r')) rest.remove_suffix(1);
    return rest == value;
}

}  // namespace

std::string entryPath(const std::string& configDirectory) {
    return configDirectory + "/autostart/app.quovan.Hub.desktop";
}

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
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    // Readable by the session's starter like any settings file (mkstemp makes it private).
    const bool complete = written == text.size() && ::fchmod(fd, 0644) == 0;
    const bool closed = ::close(fd) == 0;
    if (!complete || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool remove(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace quovan::autostart
