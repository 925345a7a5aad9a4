#pragma once
// The languages text fields check spelling in: the locale's, until the user chooses among the
// installed dictionaries in the menu (several at once, or none). Plain functions, tested as tables.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quovan::spelling {

// Whether `name` can be a dictionary's name as the app keeps it ("de_DE", "en_US", "sr-Latn"):
// letters, digits and "_", "-", "@", ".", "+", at most 64 of them.
bool isDictionaryName(std::string_view name);

// The installed dictionary that checks a language of the locale ("de_CH"), as the spell checker
// finds one: the dictionary of that name, else the one of its language alone ("de"). None when
// neither is installed.
std::optional<std::string> dictionaryFor(const std::string& language,
                                         const std::vector<std::string>& installed);

// The dictionaries to check with, best first; none: spelling is not checked.
// - `chosen` is the user's choice (absent: never chosen). What it names and is still installed
//   counts; when none of it is (every dictionary chosen was removed since) the locale decides.
//   An empty choice is the user's: nothing is checked.
// - Otherwise the languages of the locale (`locale`, best first), each through dictionaryFor.
std::vector<std::string> languagesFor(const std::optional<std::vector<std::string>>& chosen,
                                      const std::vector<std::string>& installed,
                                      const std::vector<std::string>& locale);

// The choice once the user ticked or unticked `dictionary` in the menu, from the dictionaries in
// use now: an unticked one leaves, a ticked one comes last.
std::vector<std::string> toggled(const std::vector<std::string>& inUse,
                                 const std::string& dictionary);

}  // namespace quovan::spelling
