#pragma once
// Path text operations for the copy's containment test.

#include <string>
#include <string_view>

namespace quovan {

// `path` made absolute against `cwd` (when relative), with "." and empty components removed and
// ".." resolved against the text; no file-system access. Never ends in "/" except for "/".
std::string standardizePath(std::string_view path, std::string_view cwd);

// True when `path` is `root` itself or lies beneath it (component-wise, not by plain prefix).
bool isWithin(std::string_view path, std::string_view root);

// `folder` + "/" + `name`, without doubling the slash of "/".
std::string joinPath(std::string_view folder, std::string_view name);

}  // namespace quovan
