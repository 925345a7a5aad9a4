#include "launch/rights.h"

namespace quovan {

std::string rights() {
    return "{}";
}

}  // namespace quovan
