#pragma once
// Path handling for everything that names files: the script runner's allow-list, the memo copy,
// the app's own folders and the saved window frame.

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

// `path` made absolute against `cwd` (when relative), with "." and empty components removed and
// ".." resolved against the text; no file-system access. Never ends in "/" except for "/".
std::string standardizePath(std::string_view path, std::string_view cwd);

// True when `path` is `root` itself or lies beneath it (component-wise, not by plain prefix).
bool isWithin(std::string_view path, std::string_view root);

// `folder` + "/" + `name`, without doubling the slash of "/".
std::string joinPath(std::string_view folder, std::string_view name);

}  // namespace quovan
