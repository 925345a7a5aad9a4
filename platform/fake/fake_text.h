#pragma once
// How the recording fake writes values into its call lines.

#include <optional>
#include <string>

#include "platform/fake/fake_platform.h"

namespace quovan::fake::text {

std::string number(double v);
std::string flag(bool b);
std::string optionalText(const std::optional<std::string>& text);
// ["a", "b"]
std::string list(const std::vector<std::string>& texts);

}  // namespace quovan::fake::text
