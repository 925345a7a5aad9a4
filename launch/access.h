#pragma once

#include <string>

namespace quovan {

// The user's privacy database; only processes with Full Disk Access may open it.
std::string privacyDatabasePath();

// Whether the privacy database opens for reading. Opened and closed at once; nothing is read.
bool hasFullDiskAccess();

}  // namespace quovan
