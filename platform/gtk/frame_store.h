#pragma once
// Window frames saved by name in a small key file (the state folder), like the platform's
// frame autosave.

#include <optional>
#include <string>

#include "platform/geometry.h"

namespace quovan::gtk {

struct SavedFrame {
    platform::Rect frame;      // the whole window, as the core sees it
    platform::Rect placement;  // GTK's position and content size: what restores it exactly
};

std::optional<SavedFrame> loadFrame(const std::string& file, const std::string& name);
// Creates the folder if needed; failures are ignored (the frame is simply not remembered).
void storeFrame(const std::string& file, const std::string& name, const SavedFrame& saved);

}  // namespace quovan::gtk
