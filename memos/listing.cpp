/*
 * Prints the recordings of a folder in name order, each with its size, modification date and
 * title. listMemosIn opens the folder, collects the matching names and has listingOrder turn them
 * into indices, so each name stays in place until it is moved into its MemoLine. The callback
 * given to memoTitles fills in names, sizes and dates, so it must have run before titles are
 * looked up by name. The titles point into the returned map, which has to outlive the printing.
 */
#include "memos/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "memos/titles.h"
#include "memos/unicode.h"

namespace quovan {

namespace {

// A cutoff of "2024-05-01" loses its dashes and becomes "20240501", eight characters, as long as
// this head of a name.
constexpr std::size_t kHeadClusters = 8;

// Owns the directory stream until the end of the scope; it holds null when the folder could not be
// opened.
class Dir {
  public:
    explicit Dir(const std::string& path) : dir_(::opendir(path.c_str())) {}
    ~Dir() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    // A copy would close the same stream a second time.
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    DIR* get() const { return dir_; }

  private:
    DIR* dir_;
};

std::string removeDashes(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c != '-') result += c;
    }
    return result;
}

// Reads every entry name; false when the folder cannot be listed.
bool readNames(DIR* dir, std::vector<std::string>& names) {
    for (;;) {
        // readdir answers null both at the end and on an error, and only errno tells them apart,
        // so it is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) return errno == 0;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (hasRecordingExtension(name)) names.emplace_back(name);
    }
}

}  // namespace

bool hasRecordingExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // ".m4a" has its only dot at 0 and is refused, as is "a.M4A", since case counts.
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = name.substr(dot + 1);
    return extension == "m4a" || extension == "qta";
}

std::vector<std::size_t> listingOrder(const std::vector<std::string>& names,
                                      const std::optional<std::string>& since) {
    std::optional<std::string> cutoff;
    if (since) cutoff = nfc(decodeUtf8(removeDashes(*since)));
    std::vector<std::string> keys(names.size());
    std::vector<std::size_t> order;
    order.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string decoded = decodeUtf8(names[i]);
        keys[i] = nfc(decoded);
        // The head "20240430" sorts before "20240501" and is dropped; an equal head stays. The
        // head is cut first and composed afterwards, to match the form of the cutoff.
        if (cutoff && nfc(graphemeHead(decoded, kHeadClusters)) < *cutoff) continue;
        order.push_back(i);
    }
    // NFC UTF-8 bytes compare in code point order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}

std::string formatDate(const std::tm& local) {
    char text[64];
    const int written =
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string date(text, static_cast<std::size_t>(std::max(written, 0)));
    const long offset = local.tm_gmtoff;
    if (offset == 0) return date + "Z";
    // The sign is printed separately, so the division works on a positive number: -12600 seconds
    // give 210 minutes and "-03:30".
    const long minutes = std::labs(offset) / 60;
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return date + text;
}

std::string localDate(std::time_t when) {
    std::tm local{};
    if (::localtime_r(&when, &local) == nullptr) return {};
    return formatDate(local);
}

std::string formatLine(const MemoLine& line) {
    std::string text = line.name;
    text += '\t';
    text += line.size ? std::to_string(*line.size) : "0";
    text += '\t';
    if (line.date) text += *line.date;
    text += '\t';
    if (line.title != nullptr) text += *line.title;
    return text;
}

int listMemosIn(const std::string& folder, const std::string& sqlite3,
                const std::optional<std::string>& since, Io io) {
    Dir dir(folder);
    std::vector<std::string> names;
    if (dir.get() == nullptr || !readNames(dir.get(), names)) {
        putLine(io.out, "error: the Voice Memos folder cannot be read");
        return 1;
    }
    ::tzset();  // localtime_r alone need not read TZ
    const int dirFd = ::dirfd(dir.get());
    const std::vector<std::size_t> order = listingOrder(names, since);
    std::vector<MemoLine> lines(order.size());
    // Sizes and dates are read while sqlite3 works on the titles.
    const TitleMap titles = memoTitles(sqlite3, folder + "/CloudRecordings.db", [&] {
        for (std::size_t k = 0; k < order.size(); ++k) {
            MemoLine& line = lines[k];
            line.name = std::move(names[order[k]]);
            struct stat info {};
            // The entry itself, as the folder lists it: a link is not followed.
            if (::fstatat(dirFd, line.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // A folder keeps no size and is printed with "0". An entry that fstatat could not read
            // keeps its line too, with no date.
            if (!S_ISDIR(info.st_mode)) line.size = static_cast<unsigned long long>(info.st_size);
            std::string date = localDate(info.st_mtim.tv_sec);
            if (!date.empty()) line.date = std::move(date);
        }
    });
    for (MemoLine& line : lines) {
        line.title = titleFor(titles, line.name);
        putLine(io.out, formatLine(line));
    }
    return 0;
}

int listMemos(const std::optional<std::string>& since, Io io) {
    return listMemosIn(recordings(), "/usr/bin/sqlite3", since, io);
}

}  // namespace quovan
