/*
 * Builds a temporary home folder that tests fill with recordings and database rows before they run
 * the executable against it. The constructor makes the recordings folder but neither the workspace
 * nor the database: a test creates the workspace itself, and the database first appears when SQL
 * is run.
 */
#include "memos/memo_home.h"

#include <algorithm>
#include <stdexcept>

namespace quovan::test {

MemoHome::MemoHome() {
    writeFile(home() / "Library/Application Support/com.apple.TCC/TCC.db", "");
    std::filesystem::create_directories(recordings());
}

std::filesystem::path MemoHome::recordings() const {
    return home() / "Library/Group Containers/group.com.apple.VoiceMemos.shared/Recordings";
}

std::filesystem::path MemoHome::workspace() const {
    return home() / "Library/Mobile Documents/com~apple~CloudDocs/ostrel mission";
}

Outcome MemoHome::exe(const std::vector<std::string>& args, RunOptions options) const {
    options.env["HOME"] = home().string();
    return run(QUOVAN_EXE, args, options);
}

void MemoHome::sql(const std::string& statements) const {
    const Outcome outcome = run("/usr/bin/sqlite3", {database().string(), statements});
    // Throwing stops the test at once, so it does not go on with a half-prepared database.
    if (outcome.status != 0) throw std::runtime_error("sqlite3 failed: " + outcome.err);
}

void MemoHome::createTable() const {
    sql("CREATE TABLE ZCLOUDRECORDING (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, "
        "ZDURATION FLOAT, ZPATH VARCHAR, ZCUSTOMLABEL VARCHAR, ZUNIQUEID VARCHAR);");
}

void MemoHome::recording(const std::string& name, const std::string& content) const {
    writeFile(recordings() / name, content);
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no fixed order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quovan::test
