#include "platform/gtk/frame_store.h"

#include <glib.h>

#include <cmath>

namespace quovan::gtk {

namespace {

constexpr const char* kKeys[] = {"x", "y", "width", "height"};

struct KeyFile {
    GKeyFile* file = g_key_file_new();
    ~KeyFile() { g_key_file_unref(file); }
};

}  // namespace

std::optional<platform::Rect> loadFrame(const std::string& path, const std::string& name) {
    KeyFile keys;
    if (!g_key_file_load_from_file(keys.file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        return std::nullopt;
    }
    double values[4];
    for (int i = 0; i < 4; ++i) {
        GError* error = nullptr;
        values[i] = g_key_file_get_double(keys.file, name.c_str(), kKeys[i], &error);
        if (error != nullptr) {
            g_error_free(error);
            return std::nullopt;
        }
        if (!std::isfinite(values[i])) return std::nullopt;
    }
    if (values[2] < 1 || values[3] < 1) return std::nullopt;
    return platform::Rect{values[0], values[1], values[2], values[3]};
}

void storeFrame(const std::string& path, const std::string& name, platform::Rect frame) {
    KeyFile keys;
    // Keep the frames stored under other names.
    g_key_file_load_from_file(keys.file, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    const double values[4] = {frame.x, frame.y, frame.width, frame.height};
    for (int i = 0; i < 4; ++i) g_key_file_set_double(keys.file, name.c_str(), kKeys[i], values[i]);
    gchar* folder = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(folder, 0700);
    g_free(folder);
    g_key_file_save_to_file(keys.file, path.c_str(), nullptr);
}

}  // namespace quovan::gtk
