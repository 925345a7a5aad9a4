#pragma once
// Path handling shared by the script runner's allow-list and the memo copy.

#include <optional>
#include <string>
#include <string_view>

namespace quovan {

// The text after the last "/", a trailing "/" ignored: "/usr/bin/node/" gives "node".
std::string lastPathComponent(std::string_view path);

// An absolute path with every symbolic link and every "." and ".." resolved, and no trailing "/".
// A relative path is taken against the current working directory; "~" is an ordinary name. The
// part of the path that exists is resolved on disk; whatever lies beyond it is kept as written
// (with "." and ".." still applied). Nothing when the working directory cannot be known.
std::optional<std::string> resolvedPath(std::string_view path);

// The folder holding `path`: "/a/b" gives "/a", "/b" gives "/", "b" gives ".".
std::string parentFolder(const std::string& path);

// Makes the folder and its missing parents, each 0700 (a link to a folder counts as one): 0 when
// it is a folder now, else the errno of what failed (ENOTDIR where a file stands in the way).
int makePrivateFolders(const std::string& path);

// The current working directory; nothing when it cannot be read.
std::optional<std::string> workingDirectory();

// The text of a symbolic link; nothing (errno set) when `path` is not a readable link.
std::optional<std::string> readLinkTarget(const std::string& path);

}  // namespace quovan
