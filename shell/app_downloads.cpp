#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/app.h"
#include "web/policy.h"

namespace quovan {

std::optional<std::string> App::decideDownloadDestination(const std::string& suggestedFilename) {
    auto folder = platform_.downloadsDirectory();
    if (!folder || folder->empty()) return std::nullopt;
    while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
    const std::string base = *folder == "/" ? "" : *folder;
    const std::string name = web::plainFileName(suggestedFilename);
    // The system may name a Downloads folder that was never made (a fresh account).
    if (!base.empty()) ::mkdir(base.c_str(), 0755);

    for (unsigned long n = 0;; ++n) {
        const std::string candidate = base + "/" + web::numberedFileName(name, n);
        // Handed out to a download that is still running: its file may not exist yet.
        if (reservedDownloads_.contains(candidate)) continue;
        // Created exclusively, so that nothing is overwritten, not even by another process that
        // picks the same name at the same moment. A link of that name, even a dangling one,
        // counts as taken.
        int fd;
        do {
            fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            ::close(fd);
            reservedDownloads_.insert(candidate);
            return candidate;
        }
        if (errno != EEXIST) return std::nullopt;
    }
}

void App::downloadDidEnd(const std::string& destination, bool finished) {
    if (reservedDownloads_.erase(destination) == 0) return;
    const std::string name = destination.substr(destination.rfind('/') + 1);
    if (!finished) {
        // A download that failed before writing anything leaves no empty file of ours behind.
        struct stat st {};
        if (::lstat(destination.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
            ::unlink(destination.c_str());
        }
        platform_.showNotice({kDownloadFailedTitle, name + " was not downloaded.", {}}, {});
        return;
    }
    // Downloads go without a dialog, so the desktop tells where the file went, and the user may
    // open it or see it in its folder from there.
    platform::DesktopNotice notice{kDownloadFinishedTitle, name, {}};
    notice.actions = {{std::string(kNoticeDefaultAction), "Open"},
                      {std::string(kOpenAction), "Open"},
                      {std::string(kShowInFolderAction), "Show in Folder"}};
    platform_.showNotice(
        // The click's token is not the window's: these actions open another program.
        notice, [self = std::weak_ptr<App*>(self_), destination](const std::string& action,
                                                                 const platform::Activation&) {
            const auto app = self.lock();
            if (!app) return;
            if (action == kNoticeDefaultAction || action == kOpenAction) {
                (*app)->platform_.openFile(destination);
            } else if (action == kShowInFolderAction) {
                (*app)->platform_.showInFolder(destination);
            }
        });
}

}  // namespace quovan
