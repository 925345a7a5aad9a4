#pragma once

#include <string>

namespace quovan {

// The JSON report of the privacy permissions this process holds.
std::string rights();

}  // namespace quovan
