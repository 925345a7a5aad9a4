#include "memos/copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

#include "base/fd.h"
#include "base/home.h"
#include "base/paths.h"
#include "memos/titles.h"

namespace quovan {

namespace {

// Removes the temporary file unless it was handed over.
class TempName {
  public:
    TempName(int dirFd, std::string name) : dirFd_(dirFd), name_(std::move(name)) {}
    ~TempName() {
        if (!name_.empty()) ::unlinkat(dirFd_, name_.c_str(), 0);
    }
    TempName(const TempName&) = delete;
    TempName& operator=(const TempName&) = delete;
    const std::string& name() const { return name_; }
    void release() { name_.clear(); }

  private:
    int dirFd_;
    std::string name_;
};

// A write past RLIMIT_FSIZE must fail with EFBIG instead of ending the process, so that the
// temporary file is removed and the error reported.
class IgnoreFileSizeSignal {
  public:
    IgnoreFileSizeSignal() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &previous_);
    }
    ~IgnoreFileSizeSignal() { ::sigaction(SIGXFSZ, &previous_, nullptr); }
    IgnoreFileSizeSignal(const IgnoreFileSizeSignal&) = delete;
    IgnoreFileSizeSignal& operator=(const IgnoreFileSizeSignal&) = delete;

  private:
    struct sigaction previous_ {};
};

std::string_view extensionOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string resolved(const std::string& path, const std::string& cwd) {
    // Standardised first, then the links: the text's ".." never climbs out of a link.
    return resolvedPath(standardizePath(path, cwd)).value_or("/");
}

// Creates a fresh hidden entry beside the destination, on the same file system, with `make`
// (which answers -1 and sets errno on failure). Its name does not grow with the recording's, so a
// long name still fits.
template <typename Make>
int createTemp(std::string& tempName, Make make) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[48];
        std::snprintf(name, sizeof name, ".quovan-copy-%016llx.part",
                      static_cast<unsigned long long>(random()));
        tempName = name;
        const int result = make(tempName);
        if (result >= 0 || errno != EEXIST) return result;
    }
    errno = EEXIST;
    return -1;
}

// Gives the finished temporary file its name only if nothing has that name yet.
int claimName(int dirFd, const std::string& tempName, const std::string& name) {
    if (::renameat2(dirFd, tempName.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the flag: a hard link fails as well when the name is taken.
    if (::linkat(dirFd, tempName.c_str(), dirFd, name.c_str(), 0) != 0) return errno;
    return 0;
}

// Moves the finished temporary entry to `name`, then makes the new name durable.
int publish(int dirFd, TempName& temp, const std::string& name) {
    if (const int error = claimName(dirFd, temp.name(), name)) return error;
    // After a rename the temporary name is gone; after a link the destructor drops it.
    if (::faccessat(dirFd, temp.name().c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0) temp.release();
    ::fsync(dirFd);  // the copy itself is complete already; this only hastens the name
    return 0;
}

// A recording that is a symbolic link is copied as the link, as the platform's copy does.
int copyLink(const std::string& source, const struct stat& info, int dirFd,
             const std::string& name) {
    const std::optional<std::string> target = readLinkTarget(source);
    if (!target) return errno;
    std::string tempName;
    if (createTemp(tempName, [&](const std::string& temp) {
            return ::symlinkat(target->c_str(), dirFd, temp.c_str());
        }) < 0) {
        return errno;
    }
    TempName temp(dirFd, tempName);
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(dirFd, tempName.c_str(), times, AT_SYMLINK_NOFOLLOW);  // best effort, as for cp -P
    return publish(dirFd, temp, name);
}

}  // namespace

const std::string& workspace() {
    static const std::string path =
        home() + "/Library/Mobile Documents/com~apple~CloudDocs/ostrel mission";
    return path;
}

bool isRecordingFileName(std::string_view file) {
    if (file.find('/') != std::string_view::npos || file.starts_with('.')) return false;
    const std::string_view extension = extensionOf(file);
    return extension == "m4a" || extension == "qta";
}

int copyWithoutReplacing(const std::string& source, const std::string& folder,
                         const std::string& name) {
    IgnoreFileSizeSignal fileSizeSignal;
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) return errno;
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0) return errno;
    if (S_ISLNK(info.st_mode)) return copyLink(source, info, dir.get(), name);

    // Non-blocking so that a FIFO named like a recording cannot hang the open.
    Fd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!in.ok()) return errno;
    if (::fstat(in.get(), &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!S_ISREG(info.st_mode)) return EINVAL;
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);

    std::string tempName;
    Fd out(createTemp(tempName, [&](const std::string& temp) {
        return ::openat(dir.get(), temp.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }));
    if (!out.ok()) return errno;
    TempName temp(dir.get(), tempName);

    if (const int error = copyData(in.get(), out.get())) return error;
    const timespec times[2] = {info.st_atim, info.st_mtim};
    if (::fchmod(out.get(), info.st_mode & 07777) != 0) return errno;
    if (::futimens(out.get(), times) != 0) return errno;
    if (::fsync(out.get()) != 0) return errno;
    if (out.close() != 0) return errno;
    return publish(dir.get(), temp, name);
}

int copyMemoIn(const CopyPlaces& places, const std::string& file, const std::string& to, Io io) {
    if (!isRecordingFileName(file)) {
        putLine(io.out, "refused: " + file + " is not a recording's file name");
        return 2;
    }
    const std::string source = joinPath(places.recordings, file);
    if (!exists(source)) {
        putLine(io.out, "refused: no recording named " + file);
        return 2;
    }
    const std::string cwd = workingDirectory().value_or("/");
    const std::string target = resolved(to, cwd);
    const std::string root = resolved(places.workspace, cwd);
    if (!isWithin(target, root) || !isFolder(target)) {
        putLine(io.out, "refused: " + to + " is not a folder inside the ostrel mission workspace");
        return 2;
    }
    const std::string destination = joinPath(target, file);
    if (exists(destination)) {
        putLine(io.out, "kept: " + destination + " is already there");
        return 0;
    }
    if (const int error = copyWithoutReplacing(source, target, file)) {
        putLine(io.out, std::string("error: ") + std::strerror(error));
        return 1;
    }
    putLine(io.out, "copied: " + file + " -> " + destination);
    return 0;
}

int copyMemo(const std::string& file, const std::string& to, Io io) {
    return copyMemoIn({.recordings = recordings(), .workspace = workspace()}, file, to, io);
}

}  // namespace quovan
