#pragma once
// What the backend makes of the token of the user's act that the desktop handed over (a
// launcher's, a notification service's, a tray's). Plain values without GUI types, tested without
// a display.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quovan::gtk {

// Whether the token may go to the display: text of at most 1024 bytes without control
// characters. Compositors hand out short ones (a few dozen characters), and a Wayland message
// holds 4 KiB at most: a longer one, which any program could pass in a second start's
// environment, would end the app's connection to the compositor.
bool usableActivationToken(std::string_view token);

// The time of the user's act an X11 startup id carries ("..._TIME<server time>"), as the
// startup-notification protocol writes it; none when it carries none (or 0).
std::optional<std::uint32_t> startupIdTime(std::string_view startupId);

}  // namespace quovan::gtk
