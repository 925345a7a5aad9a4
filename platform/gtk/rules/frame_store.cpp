/*
 * Keeps each window's frame as one group of a GLib key file. No state lives between calls: loading
 * opens the file and checks the numbers before it returns them, storing reads the file first,
 * changes one group and writes the whole back.
 */
#include "platform/gtk/rules/frame_store.h"

#include <glib.h>

#include <cmath>

namespace quovan::gtk {

namespace {

// Frees the key file on every return; a copy would unref it twice.
struct KeyFile {
    GKeyFile* file = g_key_file_new();
    KeyFile() = default;
    KeyFile(const KeyFile&) = delete;
    KeyFile& operator=(const KeyFile&) = delete;
    ~KeyFile() { g_key_file_unref(file); }
};

std::optional<double> readNumber(GKeyFile* file, const std::string& group, const char* key) {
    GError* error = nullptr;
    const double value = g_key_file_get_double(file, group.c_str(), key, &error);
    if (error != nullptr) {
        g_error_free(error);
        return std::nullopt;
    }
    // GLib's parser accepts "nan", which would pass the `< 1` tests in loadWindow, since
    // comparisons with it are false.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<SavedWindow> loadWindow(const std::string& path, const std::string& name) {
    KeyFile keys;
    if (!g_key_file_load_from_file(keys.file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        return std::nullopt;
    }
    const auto width = readNumber(keys.file, name, "width");
    const auto height = readNumber(keys.file, name, "height");
    if (!width || !height || *width < 1 || *height < 1) return std::nullopt;
    SavedWindow saved;
    saved.width = *width;
    saved.height = *height;
    saved.x = readNumber(keys.file, name, "x");
    saved.y = readNumber(keys.file, name, "y");
    if (!saved.hasPosition()) saved.x = saved.y = std::nullopt;  // half a position is none
    // A missing or unreadable flag counts as not maximized and does not discard the frame.
    saved.maximized =
        g_key_file_get_boolean(keys.file, name.c_str(), "maximized", nullptr) != FALSE;
    return saved;
}

void storeWindow(const std::string& path, const std::string& name, const SavedWindow& saved) {
    KeyFile keys;
    // Keep the frames stored under other names.
    g_key_file_load_from_file(keys.file, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    const char* group = name.c_str();
    // Keys of older versions of this file would restore a frame with shadow margins.
    for (const char* old : {"gtk-x", "gtk-y", "gtk-width", "gtk-height"}) {
        g_key_file_remove_key(keys.file, group, old, nullptr);
    }
    if (saved.hasPosition()) {
        g_key_file_set_double(keys.file, group, "x", *saved.x);
        g_key_file_set_double(keys.file, group, "y", *saved.y);
    } else {
        // Without the removal, the position of an earlier save would stay and come back with the
        // new size.
        g_key_file_remove_key(keys.file, group, "x", nullptr);
        g_key_file_remove_key(keys.file, group, "y", nullptr);
    }
    g_key_file_set_double(keys.file, group, "width", saved.width);
    g_key_file_set_double(keys.file, group, "height", saved.height);
    g_key_file_set_boolean(keys.file, group, "maximized", saved.maximized);
    gchar* folder = g_path_get_dirname(path.c_str());
    // Saving does not create folders, so this comes first; 0700 opens new ones to the user alone.
    g_mkdir_with_parents(folder, 0700);
    g_free(folder);
    g_key_file_save_to_file(keys.file, path.c_str(), nullptr);
}

}  // namespace quovan::gtk
