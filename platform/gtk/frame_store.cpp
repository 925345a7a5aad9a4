/*
 * Keeps window geometry in a key file, one group per name, each holding two rectangles. Storing
 * and loading share the same key lists, so a renamed key makes values saved earlier unreadable.
 * Numbers are checked on loading, not on storing.
 */
#include "platform/gtk/frame_store.h"

#include <glib.h>

#include <cmath>

namespace quovan::gtk {

namespace {

constexpr const char* kFrameKeys[] = {"x", "y", "width", "height"};
constexpr const char* kPlacementKeys[] = {"gtk-x", "gtk-y", "gtk-width", "gtk-height"};

// Frees the key file on every return path, loadFrame's early ones included; a copy would unref it
// twice.
struct KeyFile {
    GKeyFile* file = g_key_file_new();
    KeyFile() = default;
    KeyFile(const KeyFile&) = delete;
    KeyFile& operator=(const KeyFile&) = delete;
    ~KeyFile() { g_key_file_unref(file); }
};

// All or nothing: one missing or malformed key gives nullopt, never a partly filled rectangle.
std::optional<platform::Rect> readRect(GKeyFile* file, const std::string& group,
                                       const char* const (&keys)[4]) {
    double values[4];
    for (int i = 0; i < 4; ++i) {
        GError* error = nullptr;
        values[i] = g_key_file_get_double(file, group.c_str(), keys[i], &error);
        if (error != nullptr) {
            g_error_free(error);
            return std::nullopt;
        }
        // The parser accepts nan and inf, and a NaN width would pass the size check below, since
        // NaN < 1 is false.
        if (!std::isfinite(values[i])) return std::nullopt;
    }
    // Only the size is bounded: x = -1200 passes, a width of 0.5 does not.
    if (values[2] < 1 || values[3] < 1) return std::nullopt;
    return platform::Rect{values[0], values[1], values[2], values[3]};
}

void writeRect(GKeyFile* file, const std::string& group, const char* const (&keys)[4],
               platform::Rect r) {
    const double values[4] = {r.x, r.y, r.width, r.height};
    for (int i = 0; i < 4; ++i) g_key_file_set_double(file, group.c_str(), keys[i], values[i]);
}

}  // namespace

std::optional<SavedFrame> loadFrame(const std::string& path, const std::string& name) {
    KeyFile keys;
    if (!g_key_file_load_from_file(keys.file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        return std::nullopt;
    }
    const auto frame = readRect(keys.file, name, kFrameKeys);
    if (!frame) return std::nullopt;
    // Without GTK's own placement, the frame is the best guess.
    const auto placement = readRect(keys.file, name, kPlacementKeys);
    return SavedFrame{*frame, placement.value_or(*frame)};
}

void storeFrame(const std::string& path, const std::string& name, const SavedFrame& saved) {
    KeyFile keys;
    // Keep the frames stored under other names.
    g_key_file_load_from_file(keys.file, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    writeRect(keys.file, name, kFrameKeys, saved.frame);
    writeRect(keys.file, name, kPlacementKeys, saved.placement);
    gchar* folder = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(folder, 0700);
    g_free(folder);
    // Replaces the whole file with what is in memory, so groups not loaded above would be lost.
    g_key_file_save_to_file(keys.file, path.c_str(), nullptr);
}

}  // namespace quovan::gtk
