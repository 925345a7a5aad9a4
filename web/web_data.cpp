#include "web/web_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/fd.h"
#include "base/paths.h"

namespace quovan::web {

namespace {

namespace fs = std::filesystem;

// Answers 0 or an errno value, so callers can tell a taken name (EEXIST, ENOTEMPTY) and a
// different file system (EXDEV) from other failures.
int renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: hold the name with an empty folder of our own, which a
    // folder's rename may replace (an empty folder only).
    if (::mkdir(to.c_str(), 0700) != 0) return errno;
    if (::rename(from.c_str(), to.c_str()) == 0) return 0;
    // Saved first because rmdir may overwrite errno, and the caller depends on seeing EXDEV here
    // to choose the copy.
    const int error = errno;
    ::rmdir(to.c_str());
    return error;
}

// Syncing a file does not by itself make its name in the folder durable; that takes an fsync of
// the folder. This is best effort: errors are not reported.
void syncFolder(const std::string& folder) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.ok()) ::fsync(fd.get());
}

std::string failure(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

int copyFile(const std::string& from, const std::string& to, mode_t mode) {
    Fd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.ok()) return errno;
    // O_EXCL makes an existing target an error. Mode 0600 keeps the contents private until the
    // final mode is set below.
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.ok()) return errno;
    if (const int error = copyData(in.get(), out.get()); error != 0) return error;
    // The mask drops the file type bits, so 0100644 becomes 0644. Unlike the mode given to open,
    // fchmod is not cut down by the umask.
    if (::fchmod(out.get(), mode & 07777) != 0) return errno;
    if (::fsync(out.get()) != 0) return errno;
    if (out.close() != 0) return errno;
    return 0;
}

// Copies the tree at `from` to the new path `to`: folders, regular files (synced) and links.
// Sockets and pipes hold no data and are left out. Answers an error line, empty on success.
std::string copyTree(const std::string& from, const std::string& to) {
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) return failure("cannot read", from, errno);
    if (S_ISLNK(info.st_mode)) {
        // Some file systems report size 0 for a link, hence the fallback of 255. A 12-byte target
        // gets a 13-byte buffer; readlink adds no terminator, so its result sets the final length.
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1,
                           '\0');
        const ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
        if (n < 0) return failure("cannot read", from, errno);
        target.resize(static_cast<std::size_t>(n));
        if (::symlink(target.c_str(), to.c_str()) != 0) return failure("cannot write", to, errno);
        return {};
    }
    if (S_ISREG(info.st_mode)) {
        if (const int error = copyFile(from, to, info.st_mode); error != 0) {
            return failure("cannot copy", from, error);
        }
        return {};
    }
    if (!S_ISDIR(info.st_mode)) return {};
    // The source's own mode waits until the children are written: a folder of mode 0500 would
    // otherwise refuse new entries.
    if (::mkdir(to.c_str(), 0700) != 0) return failure("cannot write", to, errno);
    std::error_code error;
    for (fs::directory_iterator entry(from, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (auto failed = copyTree(from + "/" + name, to + "/" + name); !failed.empty()) {
            return failed;
        }
    }
    // A read error also ends the loop, so without this check a half-listed folder would pass as
    // fully copied.
    if (error) return failure("cannot read", from, error.value());
    if (::chmod(to.c_str(), info.st_mode & 07777) != 0) return failure("cannot write", to, errno);
    syncFolder(to);
    return {};
}

WebDataMoveResult failed(const std::string& from, const std::string& reason) {
    return {WebDataMove::failed, "quovan-hub: could not move the web data out of " + from + " (" +
                                     reason + "); it stays there"};
}

WebDataMoveResult newExists(const std::string& from, const std::string& to) {
    return {WebDataMove::newExists, "quovan-hub: web data of an earlier version left in " + from +
                                        ": " + to + " exists already"};
}

WebDataMoveResult copyThenRemove(const std::string& from, const std::string& to) {
    // A copy that an earlier start left unfinished is ours, and the old data is still whole.
    const std::string partial = to + ".partial";
    std::error_code ignored;
    fs::remove_all(partial, ignored);
    if (auto error = copyTree(from, partial); !error.empty()) {
        fs::remove_all(partial, ignored);
        return failed(from, error);
    }
    if (const int error = renameNoReplace(partial, to); error != 0) {
        fs::remove_all(partial, ignored);
        if (error == EEXIST || error == ENOTEMPTY) {
            return newExists(from, to);
        }
        return failed(from, failure("cannot write", to, error));
    }
    // The new name must reach the disk before the old data is removed, or a crash could leave
    // neither.
    syncFolder(parentFolder(to));
    std::error_code error;
    fs::remove_all(from, error);
    if (error) {
        return {WebDataMove::copiedOldKept, "quovan-hub: copied the web data to " + to +
                                                ", but could not remove all of " + from + " (" +
                                                error.message() + ")"};
    }
    return {WebDataMove::copied, {}};
}

// The old place is a link to the user's data elsewhere. Moved as it is, a relative link would
// point nowhere from the new place: the new place gets a link to the same folder by its absolute
// path instead, and the old link goes. A link that leads to no folder is nothing to move.
WebDataMoveResult moveLink(const std::string& from, const std::string& to) {
    struct stat target {};
    if (::stat(from.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return {};
    const auto data = resolvedPath(from);
    if (!data) return failed(from, failure("cannot read", from, errno));
    if (const int error = makePrivateFolders(parentFolder(to)); error != 0) {
        return failed(from, failure("cannot make", parentFolder(to), error));
    }
    if (::symlink(data->c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return newExists(from, to);
        return failed(from, failure("cannot write", to, errno));
    }
    syncFolder(parentFolder(to));
    if (::unlink(from.c_str()) != 0) {
        return {WebDataMove::linked, "quovan-hub: " + to + " now leads to the web data in " +
                                         *data + ", but the old link " + from + " stays (" +
                                         std::strerror(errno) + ")"};
    }
    return {WebDataMove::linked, {}};
}

// A folder this user can keep web data in (a link to one counts).
bool usableFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(path.c_str(), R_OK | W_OK | X_OK) == 0;
}

// A link that leads nowhere.
bool dangling(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
    return ::stat(path.c_str(), &info) != 0;
}

// Earlier versions moved a link in the old place as it was: a relative one then leads nowhere
// from the new place. Where it leads from the old place's folder, the link is pointed there again,
// by the absolute path (a new link renamed over it). Answers whether it leads somewhere now.
bool relink(const std::string& link, const std::string& oldFolder) {
    const auto target = readLinkTarget(link);
    if (!target || target->empty() || target->front() == '/') return false;
    const std::string wanted = joinPath(oldFolder, *target);
    if (!usableFolder(wanted)) return false;
    const auto data = resolvedPath(wanted);
    if (!data) return false;
    const std::string fresh = link + ".relink";
    ::unlink(fresh.c_str());
    if (::symlink(data->c_str(), fresh.c_str()) != 0) return false;
    if (::rename(fresh.c_str(), link.c_str()) != 0) {
        ::unlink(fresh.c_str());
        return false;
    }
    syncFolder(parentFolder(link));
    return true;
}

}  // namespace

int keepPrivate(const std::string& folder) {
    if (const int error = makePrivateFolders(folder); error != 0) return error;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return errno;
    // Any group or other bit counts as open: 0750 & 077 is 050, so the folder is narrowed to 0700.
    // One that is already private returns before the owner check.
    if ((info.st_mode & 077) == 0) return 0;
    if (info.st_uid != ::geteuid()) return EPERM;
    return ::chmod(folder.c_str(), info.st_mode & 0700) == 0 ? 0 : errno;
}

WebDataMoveResult moveWebData(const std::string& from, const std::string& to) {
    struct stat old {};
    if (::lstat(from.c_str(), &old) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {};
        return failed(from, failure("cannot read", from, errno));
    }
    // Only a folder (or a link the user put there in its place) was ever the web data.
    if (S_ISLNK(old.st_mode)) {
        struct stat there {};
        if (::lstat(to.c_str(), &there) == 0) return newExists(from, to);
        return moveLink(from, to);
    }
    if (!S_ISDIR(old.st_mode)) return {};
    struct stat there {};
    if (::lstat(to.c_str(), &there) == 0) {
        return newExists(from, to);
    }
    if (errno != ENOENT) return failed(from, failure("cannot use", to, errno));
    if (const int error = makePrivateFolders(parentFolder(to)); error != 0) {
        return failed(from, failure("cannot make", parentFolder(to), error));
    }
    const int error = renameNoReplace(from, to);
    if (error == 0) {
        syncFolder(parentFolder(to));
        return {WebDataMove::renamed, {}};
    }
    if (error == EEXIST || error == ENOTEMPTY) {
        return newExists(from, to);
    }
    if (error != EXDEV) return failed(from, failure("cannot move it to", to, error));
    return copyThenRemove(from, to);
}

WebDataPlace placeWebData(const WebDataFolders& folders) {
    WebDataPlace place;
    const auto inMemory = [&place](const std::string& why) {
        place.where = WebDataPlace::Data::inMemory;
        place.data.clear();
        place.cache.clear();
        place.notes.push_back("quovan-hub: " + why +
                              "; cookies and site data are kept only while the app runs");
        return place;
    };
    if (folders.data.empty() || folders.cache.empty()) {
        return inMemory("no folder for the web data outside the script folders");
    }
    const WebDataMoveResult moved = moveWebData(folders.oldData, folders.data);
    place.move = moved.outcome;
    if (!moved.message.empty()) place.notes.push_back(moved.message);
    std::string data = folders.data;
    if (moved.outcome == WebDataMove::failed) {
        // The new place stays unmade, so that the next start tries again; an empty folder there
        // would sign the user out now and stop every later move.
        if (!usableFolder(folders.oldData)) {
            return inMemory("the web data in " + folders.oldData + " cannot be used either");
        }
        place.where = WebDataPlace::Data::atOldPlace;
        data = folders.oldData;
        place.notes.push_back("quovan-hub: this run keeps the web data in " + data +
                              "; the next start tries the move again");
    } else {
        place.where = WebDataPlace::Data::atNewPlace;
        if (dangling(folders.data) && !relink(folders.data, parentFolder(folders.oldData))) {
            return inMemory(folders.data + " is a link that leads nowhere");
        }
    }
    for (const std::string& folder : {data, folders.cache}) {
        if (const int error = keepPrivate(folder); error != 0) {
            place.notes.push_back("quovan-hub: could not keep " + folder +
                                  " to yourself: " + std::strerror(error));
        }
    }
    place.data = data;
    place.cache = folders.cache;
    return place;
}

}  // namespace quovan::web
