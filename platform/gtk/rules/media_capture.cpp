/*
 * Reduces a request's flags or a query's name to at most one capture type, the first match
 * winning.
 */
#include "platform/gtk/rules/media_capture.h"

namespace quovan::gtk {

using platform::MediaCaptureType;

std::optional<MediaCaptureType> captureTypeOfRequest(bool audio, bool video, bool display) {
    // Checked before the devices: a screen capture with sound sets audio too and would otherwise
    // count as microphone.
    if (display) return MediaCaptureType::display;
    if (audio && video) return MediaCaptureType::cameraAndMicrophone;
    if (video) return MediaCaptureType::camera;
    if (audio) return MediaCaptureType::microphone;
    return std::nullopt;
}

std::optional<MediaCaptureType> captureTypeOfQuery(std::string_view name) {
    if (name == "camera") return MediaCaptureType::camera;
    if (name == "microphone") return MediaCaptureType::microphone;
    return std::nullopt;
}

}  // namespace quovan::gtk
