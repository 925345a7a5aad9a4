#pragma once
// WebKit's capture requests and permission queries as the core's capture types. Plain functions
// without GUI types, tested without a display.

#include <optional>
#include <string_view>

#include "platform/web.h"

namespace quovan::gtk {

// A user-media request by the devices it is for. A screen capture asks for the display (with its
// sound, where the engine offers that); a request for none of them is not a capture.
std::optional<platform::MediaCaptureType> captureTypeOfRequest(bool audio, bool video,
                                                               bool display);

// A permission query by its name ("camera", "microphone"); any other name is not about capture.
std::optional<platform::MediaCaptureType> captureTypeOfQuery(std::string_view name);

}  // namespace quovan::gtk
