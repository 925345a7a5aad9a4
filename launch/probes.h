#pragma once
// The privacy probes behind the permission report. Each platform supplies its own; none of them
// may ever make the system ask the user anything.

#include <string_view>

namespace quovan {

class PermissionProbes {
  public:
    virtual ~PermissionProbes() = default;
    virtual bool fullDiskAccess() const = 0;
    virtual bool accessibility() const = 0;
    virtual bool screenRecording() const = 0;
    // The platform's result code for automating the application with this bundle identifier.
    virtual int automation(std::string_view bundleId) const = 0;
};

// Result codes of the automation probe that the report names.
inline constexpr int AUTOMATION_ALLOWED = 0;
inline constexpr int AUTOMATION_DENIED = -1743;
inline constexpr int AUTOMATION_NOT_ASKED = -1744;
inline constexpr int AUTOMATION_NOT_RUNNING = -600;

// The probes of the platform this executable was built for.
const PermissionProbes& systemProbes();

}  // namespace quovan
