/*
 * Decides which installed dictionaries check spelling. languagesFor takes the user's choice first
 * and falls back to the locale through dictionaryFor; toggled makes the next choice from the
 * dictionaries in use. Lists keep their order, which is the order of preference.
 */
#include "shell/spelling.h"

#include <algorithm>

namespace quovan::spelling {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Two locale languages can share a dictionary: with only "de" installed, "de_CH" and "de_AT" both
// lead to it, and it is listed once.
void addOnce(std::vector<std::string>& list, const std::string& name) {
    if (!contains(list, name)) list.push_back(name);
}

}  // namespace

bool isDictionaryName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '@' || c == '.' || c == '+';
    });
}

// The spell checker (enchant) takes a name as it is, else its part before the first "_".
std::optional<std::string> dictionaryFor(const std::string& language,
                                         const std::vector<std::string>& installed) {
    // The exact name wins, so "de_CH" falls back to "de" only when no "de_CH" is installed.
    if (contains(installed, language)) return language;
    const auto territory = language.find('_');
    if (territory == std::string::npos) return std::nullopt;
    const std::string alone = language.substr(0, territory);
    if (contains(installed, alone)) return alone;
    return std::nullopt;
}

std::vector<std::string> languagesFor(const std::optional<std::vector<std::string>>& chosen,
                                      const std::vector<std::string>& installed,
                                      const std::vector<std::string>& locale) {
    std::vector<std::string> languages;
    if (chosen) {
        // Must come before the loop: an empty choice would otherwise look like one whose
        // dictionaries are all gone, and the locale would turn checking back on.
        if (chosen->empty()) return languages;
        for (const auto& name : *chosen) {
            if (contains(installed, name)) addOnce(languages, name);
        }
        if (!languages.empty()) return languages;
    }
    for (const auto& language : locale) {
        if (const auto dictionary = dictionaryFor(language, installed)) {
            addOnce(languages, *dictionary);
        }
    }
    return languages;
}

std::vector<std::string> toggled(const std::vector<std::string>& inUse,
                                 const std::string& dictionary) {
    // Unticking the last dictionary leaves an empty list, which languagesFor takes as no checking.
    std::vector<std::string> choice = inUse;
    const auto at = std::find(choice.begin(), choice.end(), dictionary);
    if (at != choice.end()) {
        choice.erase(at);
    } else {
        choice.push_back(dictionary);
    }
    return choice;
}

}  // namespace quovan::spelling
