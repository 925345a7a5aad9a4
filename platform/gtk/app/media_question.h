#pragma once
// Questions the backend itself asks the user, as dialogs modal to the app's window.

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace quovan::gtk {

enum class MediaKind { camera, microphone, cameraAndMicrophone };

// The user's text for a media request from `host`, e.g. "Allow “example.com” to use your camera?"
std::string mediaQuestion(const std::string& host, MediaKind kind);

// Asks, on `parent`, whether `host` may use the camera or microphone; `done` gets the answer
// once, when the dialog ends (closing it answers no).
void askMediaPermission(GtkWindow* parent, const std::string& host, MediaKind kind,
                        std::function<void(bool allowed)> done);

}  // namespace quovan::gtk
