#pragma once
// The languages text fields check spelling in. Plain functions without GUI types, tested without a
// display.

#include <string>
#include <vector>

namespace quovan::gtk {

// The locale variables that choose the language of messages, as the C library reads them.
struct LocaleVariables {
    std::string language, all, messages, lang;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
};
// The languages to check spelling in, best first, as dictionary names ("de_DE", "fr"): the
// LANGUAGE list, else the locale's own language (LC_ALL, then LC_MESSAGES, then LANG), without
// encoding or modifier. None for the C locale, which also turns LANGUAGE off (as gettext does).
std::vector<std::string> spellingLanguages(const LocaleVariables& locale);

}  // namespace quovan::gtk
