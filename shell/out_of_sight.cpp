#include "shell/out_of_sight.h"

namespace quovan {

OutOfSight outOfSightFor(std::optional<bool> itemShown) {
    return itemShown.value_or(false) ? OutOfSight::hide : OutOfSight::minimize;
}

StartShow startShowFor(bool atLogin, std::optional<bool> itemShown) {
    if (!atLogin) return StartShow::front;
    if (!itemShown) return StartShow::waiting;
    return outOfSightFor(itemShown) == OutOfSight::hide ? StartShow::hidden : StartShow::minimized;
}

}  // namespace quovan
