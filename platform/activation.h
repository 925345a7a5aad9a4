#pragma once
// The user's act that brings the app forward, as the desktop hands it over.

#include <optional>
#include <string>

namespace quovan::platform {

// How the user brought the app forward, as the desktop handed it over: a token of that act (a
// click on a notice or on the status item, a launcher's start) where the desktop gave one. It lets
// the window come in front and take the focus where the desktop wants proof of the user's act
// (an xdg-activation token on Wayland, a startup id with the act's time on X11), and is good for
// one use. No token: the window comes forward as far as the desktop lets an app on its own.
struct Activation {
    std::optional<std::string> token;
    friend bool operator==(const Activation&, const Activation&) = default;
};

}  // namespace quovan::platform
