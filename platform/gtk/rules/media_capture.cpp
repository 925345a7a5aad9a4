#include "platform/gtk/rules/media_capture.h"

namespace quovan::gtk {

using platform::MediaCaptureType;

std::optional<MediaCaptureType> captureTypeOfRequest(bool audio, bool video, bool display) {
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

namespace {

// What the page would do, as the question says it.
const char* wishOf(MediaCaptureType type) {
    switch (type) {
        case MediaCaptureType::camera:
            return "use your camera";
        case MediaCaptureType::microphone:
            return "use your microphone";
        case MediaCaptureType::cameraAndMicrophone:
            break;
        case MediaCaptureType::display:
            return "see your screen";
        case MediaCaptureType::deviceInfo:
            return "see the names of your cameras and microphones";
    }
    return "use your camera and microphone";
}

}  // namespace

std::string mediaQuestion(const std::string& host, MediaCaptureType type) {
    const std::string who = host.empty() ? std::string("this page") : "\u201c" + host + "\u201d";
    return "Allow " + who + " to " + wishOf(type) + "?";
}

}  // namespace quovan::gtk
