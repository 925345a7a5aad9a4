#include "base/start_timeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace quovan::timeline {

void mark(const char* what) noexcept {
    // -2: not looked at yet; -1: no timeline asked for, or its file does not open.
    static int fd = -2;
    if (fd == -2) {
        const char* path = std::getenv(kVariable);
        fd = path != nullptr && path[0] != '\0'
                 ? ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600)
                 : -1;
    }
    if (fd < 0) return;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    char line[160];
    const int n =
        std::snprintf(line, sizeof line, "%lld %s\n",
                      static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000, what);
    if (n <= 0) return;
    std::size_t length = static_cast<std::size_t>(n);
    if (length >= sizeof line) {  // cut short, still one line
        length = sizeof line - 1;
        line[length - 1] = '\n';
    }
    (void)!::write(fd, line, length);
}

}  // namespace quovan::timeline
