#pragma once
// Window frames saved by name in a small key file (the state folder), like the platform's
// frame autosave.

#include <optional>
#include <string>

#include "platform/geometry.h"

namespace quovan::gtk {

std::optional<platform::Rect> loadFrame(const std::string& file, const std::string& name);
// Creates the folder if needed; failures are ignored (the frame is simply not remembered).
void storeFrame(const std::string& file, const std::string& name, platform::Rect frame);

}  // namespace quovan::gtk
