#include "launch/access.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/home.h"

namespace quovan {

std::string privacyDatabasePath() {
    return home() + "/Library/Application Support/com.apple.TCC/TCC.db";
}

bool hasFullDiskAccess() {
    const int fd = ::open(privacyDatabasePath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace quovan
