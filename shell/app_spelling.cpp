#include <algorithm>

#include "shell/app.h"
#include "shell/spelling.h"

namespace quovan {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

// Once, at launch: the dictionaries installed now are the menu's choice for this run.
void App::chooseSpellingLanguages() {
    dictionaries_.clear();
    // Only names the kept file can hold.
    for (auto& name : platform_.spellingDictionaries()) {
        if (spelling::isDictionaryName(name) && !contains(dictionaries_, name)) {
            dictionaries_.push_back(std::move(name));
        }
    }
    spellingLanguages_ = spelling::languagesFor(preferences_.spellingLanguages, dictionaries_,
                                                platform_.localeLanguages());
    web_->setSpellCheckingLanguages(spellingLanguages_);
}

void App::toggleSpellingLanguage(const std::string& dictionary) {
    if (!contains(dictionaries_, dictionary)) return;
    const std::vector<std::string> before = spellingLanguages_;
    preferences_.spellingLanguages = spelling::toggled(spellingLanguages_, dictionary);
    spellingLanguages_ = spelling::languagesFor(preferences_.spellingLanguages, dictionaries_,
                                                platform_.localeLanguages());
    web_->setSpellCheckingLanguages(spellingLanguages_);
    // Every check mark that changed: a choice emptied of what it named falls back to the
    // locale's.
    for (const auto& name : dictionaries_) {
        const bool on = contains(spellingLanguages_, name);
        if (on != contains(before, name)) {
            platform_.application().setMenuItemState(kSpellingLanguageAction + name, on);
        }
    }
    keepPreferences();
}

// A check mark for each installed dictionary, ticked while spelling is checked with it.
platform::MenuItem App::spellingMenu() const {
    auto menu = std::make_shared<platform::Menu>();
    menu->title = kSpellingLanguagesTitle;
    for (const auto& name : dictionaries_) {
        platform::MenuItem item;
        item.title = name;
        item.action = kSpellingLanguageAction + name;
        item.state = contains(spellingLanguages_, name);
        item.target = [self = std::weak_ptr<App*>(self_), name] {
            if (auto app = self.lock()) (*app)->toggleSpellingLanguage(name);
        };
        menu->items.push_back(std::move(item));
    }
    platform::MenuItem holder;
    holder.title = kSpellingLanguagesTitle;
    holder.submenu = std::move(menu);
    return holder;
}

}  // namespace quovan
