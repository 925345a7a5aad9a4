#pragma once
// WebKit's capture requests and permission queries as the core's capture types, and the app's
// question to the user about one. Plain functions without GUI types, tested without a display.

#include <optional>
#include <string>
#include <string_view>

#include "platform/web.h"

namespace quovan::gtk {

// A user-media request by the devices it is for. A screen capture asks for the display (with its
// sound, where the engine offers that); a request for none of them is not a capture.
std::optional<platform::MediaCaptureType> captureTypeOfRequest(bool audio, bool video,
                                                               bool display);

// A permission query by its name ("camera", "microphone"); any other name is not about capture.
std::optional<platform::MediaCaptureType> captureTypeOfQuery(std::string_view name);

// The question put to the user, e.g. "Allow “example.com” to use your camera?"; a page without a
// host is "this page".
std::string mediaQuestion(const std::string& host, platform::MediaCaptureType type);

}  // namespace quovan::gtk
