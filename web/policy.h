#pragma once
// The web content rules as plain functions of plain values: what a navigation, a new-window
// request or a response becomes, who gets the camera and microphone without a question, and the
// names a download may take. `App` carries the answers out (shell/app_navigation.cpp,
// app_downloads.cpp and app_dialogs.cpp).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings.h"
#include "base/url.h"
#include "platform/web.h"

namespace quovan::web {

// Only these leave the app for the system's default handler: http and https with a host, mailto
// and tel. Any other scheme could reach local files or start local programs.
bool mayHandToSystem(const Url& url);

// A mailto: URL with only its address and the mail fields (to, cc, bcc, subject, body,
// in-reply-to, names in any case), each kept byte for byte and in its order; every other field
// and any fragment go. Mail clients have honoured fields such as "attach=" that would let a page
// send the user's files.
std::string mailFieldsOnly(std::string_view mailto);

struct ActionDecision {
    platform::NavigationActionPolicy policy = platform::NavigationActionPolicy::allow;
    std::optional<std::string> handToSystem;  // opened before the policy is answered
};

ActionDecision decideNavigationAction(const platform::NavigationAction& action,
                                      const Settings& settings);

struct NewWindowDecision {
    enum class Kind { nothing, loadHere, handToSystem };
    Kind kind = Kind::nothing;
    std::string url;
};

NewWindowDecision decideNewWindow(const platform::NavigationAction& action,
                                  const Settings& settings);

platform::NavigationResponsePolicy decideNavigationResponse(
    const platform::NavigationResponse& response);

// The hub's own host captures without a question: the camera, the microphone, the screen (where
// the system still lets the user pick what is shared) and its devices' names. Any other host's
// camera or microphone is left to the user's answer; its screen capture and its look at the
// devices' names are refused (the names come once the user allowed a capture).
platform::PermissionDecision decideMediaCapture(const platform::FrameInfo& origin,
                                                platform::MediaCaptureType type,
                                                const Settings& settings);

// The question a capture left to the user's answer puts to them, e.g. "Allow “example.com” to use
// your camera?"; a page without a host is "this page".
std::string mediaCaptureQuestion(const std::string& host, platform::MediaCaptureType type);

// The addresses whose pages may show notifications: the hub's own. Others are refused.
std::vector<std::string> notificationOrigins(const Settings& settings);

// The longest file name, in bytes, that the usual file systems take.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// Reduces a name that came from outside to one plain file name: "/" becomes "_", control
// characters go, "." and ".." and empty names become "download", and an over-long name is cut
// (at a character boundary, keeping its extension) to `maxBytes`.
std::string plainFileName(std::string_view suggested, std::size_t maxBytes = kMaxFileNameBytes);

// The n-th name tried for `name`: the name itself for 0, then "1 name", "2 name", ... A numbered
// name that would be too long is cut like plainFileName does, keeping the number whole.
std::string numberedFileName(const std::string& name, unsigned long n,
                             std::size_t maxBytes = kMaxFileNameBytes);

}  // namespace quovan::web
