/*
 * Picks the variable that sets the locale, stops if that is the C locale, then splits the language
 * list at its colons into bare names, keeping their order.
 */
#include "platform/gtk/rules/spelling_languages.h"

#include <algorithm>

namespace quovan::gtk {

std::vector<std::string> spellingLanguages(const LocaleVariables& locale) {
    const std::string& own = !locale.all.empty()        ? locale.all
                             : !locale.messages.empty() ? locale.messages
                                                        : locale.lang;
    const auto name = [](std::string_view entry) {
        return std::string(entry.substr(0, entry.find_first_of(".@")));
    };
    const std::string ownName = name(own);
    // Tested after the encoding is cut off, so "C.UTF-8" counts as "C" too.
    if (ownName.empty() || ownName == "C" || ownName == "POSIX") return {};
    std::vector<std::string> languages;
    std::string_view list = locale.language.empty() ? std::string_view(own) : locale.language;
    while (!list.empty()) {
        const auto end = list.find(':');
        std::string language = name(list.substr(0, end));
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        if (language.empty() || language == "C" || language == "POSIX") continue;
        // Entries can become equal once shortened: "de_DE.UTF-8:de_DE:fr" gives "de_DE", "fr".
        if (std::find(languages.begin(), languages.end(), language) == languages.end()) {
            languages.push_back(std::move(language));
        }
    }
    return languages;
}

}  // namespace quovan::gtk
