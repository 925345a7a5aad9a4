// Linux has no per-application privacy grants: nothing is granted, and no automation target can
// be told, as if none of them were running. Full Disk Access is still the privacy-database probe.

#include "launch/access.h"
#include "launch/probes.h"

namespace quovan {

namespace {

class LinuxProbes final : public PermissionProbes {
  public:
    bool fullDiskAccess() const override { return hasFullDiskAccess(); }
    bool accessibility() const override { return false; }
    bool screenRecording() const override { return false; }
    int automation(std::string_view) const override { return AUTOMATION_NOT_RUNNING; }
};

}  // namespace

const PermissionProbes& systemProbes() {
    static const LinuxProbes probes;
    return probes;
}

}  // namespace quovan
