/*
 * Looks a schema and its key up before opening the settings, and returns an empty pointer when
 * either is absent.
 */
#include "platform/gtk/bus/gnome_settings.h"

namespace quovan::gtk {

GObjectPtr<GSettings> installedSettings(const char* schema, const char* key) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return {};
    GSettingsSchema* found = g_settings_schema_source_lookup(source, schema, TRUE);
    if (found == nullptr) return {};
    GObjectPtr<GSettings> settings;
    if (g_settings_schema_has_key(found, key)) {
        settings = GObjectPtr<GSettings>(g_settings_new_full(found, nullptr, nullptr));
    }
    // The settings object keeps its own reference to the schema.
    g_settings_schema_unref(found);
    return settings;
}

}  // namespace quovan::gtk
