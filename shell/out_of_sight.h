#pragma once
// How the window goes out of sight, decided from whether the desktop's status area shows our
// item. Where it does, the item brings the window back, so the window may hide. Where nothing
// shows it (stock GNOME has no status area), a hidden window would leave no trace of the app:
// it minimizes instead and stays in the dash and the taskbar, with the count on its launcher.

#include <optional>

namespace quovan {

enum class OutOfSight {
    hide,
    minimize,
    // The narrow panel has no place in a taskbar (on Wayland it is a layer surface, which
    // minimizes to nothing): the full window comes back first and goes there instead.
    expandThenMinimize,
};

// `itemShown`: whether a status area shows the item; empty while that is not known yet, which
// counts as not shown, so that the app never vanishes. `collapsed`: the window is the panel.
OutOfSight outOfSightFor(std::optional<bool> itemShown, bool collapsed);

// How the window starts.
enum class StartShow {
    front,    // in front, as a normal start
    waiting,  // not shown yet: out of sight once the status area is known
    hidden,
    minimized,
};

// `atLogin`: started by the login entry, which starts the app out of sight.
StartShow startShowFor(bool atLogin, std::optional<bool> itemShown);

}  // namespace quovan
