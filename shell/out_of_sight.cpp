/*
 * Picks how the window leaves sight and how it starts. startShowFor asks outOfSightFor with
 * collapsed false, so a login start hides or minimizes and never expands first.
 */
#include "shell/out_of_sight.h"

namespace quovan {

OutOfSight outOfSightFor(std::optional<bool> itemShown, bool collapsed) {
    if (itemShown.value_or(false)) return OutOfSight::hide;
    return collapsed ? OutOfSight::expandThenMinimize : OutOfSight::minimize;
}

StartShow startShowFor(bool atLogin, std::optional<bool> itemShown) {
    if (!atLogin) return StartShow::front;
    if (!itemShown) return StartShow::waiting;
    return outOfSightFor(itemShown, false) == OutOfSight::hide ? StartShow::hidden
                                                               : StartShow::minimized;
}

}  // namespace quovan
