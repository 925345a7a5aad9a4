#pragma once
// A window of one of the desktop's own programs (a launcher, a notification server) that asks the
// compositor for an activation token of the user's act in it, as those programs do for the
// program they start or the notice the user clicked (xdg-activation-v1). The compositor decides
// whether the token it hands out is any good: KWin grants one only to the active window's
// surface, wlroots only for a serial it gave the program and a surface that has the keyboard.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace quovan::test::desktop {

class CompositorToken {
  public:
    // Connects to $WAYLAND_DISPLAY, shows a small window titled `title` and waits until it has
    // the keyboard (a new window takes it, as a clicked one does), then asks for a token for
    // `appId` with the serial of that focus, the seat and the window's surface. The window stays
    // until the object goes, so that the compositor still knows whose act the token stands for.
    CompositorToken(const std::string& title, const std::string& appId,
                    std::chrono::milliseconds limit = std::chrono::seconds(10));
    ~CompositorToken();
    CompositorToken(const CompositorToken&) = delete;
    CompositorToken& operator=(const CompositorToken&) = delete;

    // The token, or nothing (then `error` says why).
    const std::optional<std::string>& token() const { return token_; }
    const std::string& error() const { return error_; }

    struct Client;  // the Wayland connection and the window

  private:
    std::unique_ptr<Client> client_;
    std::optional<std::string> token_;
    std::string error_;
};

}  // namespace quovan::test::desktop
