/*
 * Joins the name and the given texts into new strings, adding no space before the button title.
 */
#include "platform/gtk/rules/status_texts.h"

namespace quovan::gtk {

std::string statusItemTitle(std::string_view name, std::string_view buttonTitle) {
    return std::string(name) + std::string(buttonTitle);
}

std::string statusItemHeading(std::string_view name, bool available, std::string_view note) {
    // Without a note, no dash is left dangling.
    if (available || note.empty()) return std::string(name);
    return std::string(name) + " \u2014 " + std::string(note);
}

}  // namespace quovan::gtk
