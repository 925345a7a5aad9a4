#pragma once
// Runs a program for a test and collects what it printed and how it ended.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quovan::test {

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal
};

struct RunOptions {
    std::map<std::string, std::string> env{};  // set on top of the inherited environment
    std::vector<std::string> unset{};          // removed from it
    std::optional<std::filesystem::path> cwd{};
    std::string input{};  // standard input
};

Outcome run(const std::string& program, const std::vector<std::string>& args,
            const RunOptions& options = {});

// A fresh folder removed when the object goes away.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, const std::string& content);
std::string readFile(const std::filesystem::path& path);

}  // namespace quovan::test
