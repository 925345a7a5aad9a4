#pragma once
// A throw-away home folder with Full Disk Access granted, a recordings folder and a workspace,
// and the real executable run against it.

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"

namespace quovan::test {

class MemoHome {
  public:
    MemoHome();

    const std::filesystem::path& home() const { return dir_.path(); }
    std::filesystem::path recordings() const;
    std::filesystem::path workspace() const;
    std::filesystem::path database() const { return recordings() / "CloudRecordings.db"; }

    // Runs the real quovan-hub with HOME set to this home, plus `options`.
    Outcome exe(const std::vector<std::string>& args, RunOptions options = {}) const;

    // Runs SQL through the real sqlite3 on the recordings database (creating it).
    void sql(const std::string& statements) const;
    // Creates the ZCLOUDRECORDING table with the columns the tools read and a few others.
    void createTable() const;

    // Writes a recording file with `content` into the recordings folder.
    void recording(const std::string& name, const std::string& content = "audio") const;

  private:
    TempDir dir_;
};

// The names in a folder, sorted, hidden ones included.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

}  // namespace quovan::test
