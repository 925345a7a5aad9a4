#pragma once
// Path text operations for the copy's containment test.

#include <optional>
#include <string>
#include <string_view>

namespace quovan {

// `path` made absolute against `cwd` (when relative), with "." and empty components removed and
// ".." resolved against the text; no file-system access. Never ends in "/" except for "/".
std::string standardizePath(std::string_view path, std::string_view cwd);

// Replaces every symbolic link in an absolute, standardised path by its target, as far as the
// path exists; the part that does not exist is kept as text.
std::string resolveSymlinks(const std::string& path);

// True when `path` is `root` itself or lies beneath it (component-wise, not by plain prefix).
bool isWithin(std::string_view path, std::string_view root);

// `folder` + "/" + `name`, without doubling the slash of "/".
std::string joinPath(std::string_view folder, std::string_view name);

// The text of a symbolic link; none (errno set) when `path` is not a readable link.
std::optional<std::string> readLinkTarget(const std::string& path);

// The working folder, or "/" when it cannot be read.
std::string currentFolder();

}  // namespace quovan
