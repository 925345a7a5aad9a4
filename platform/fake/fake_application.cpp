// The recording application.

#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <cstdio>

#include "platform/fake/fake_text.h"

namespace quovan::fake {

using namespace text;

void FakeApplication::setDelegate(ApplicationDelegate* d) {
    delegate = d;
    recorder_.add("app.setDelegate()");
}

void FakeApplication::setActivationPolicyRegular() {
    recorder_.add("app.setActivationPolicyRegular()");
}

// Returns at once instead of looping: the delegate's launch callback runs inside this call, so a
// delegate set afterwards misses it. With no delegate the call still answers 0.
int FakeApplication::run() {
    recorder_.add("app.run()");
    if (delegate != nullptr) delegate->applicationDidFinishLaunching();
    return 0;
}

// The app counts as active whatever `ignore` says; the flag reaches only the recorded line.
void FakeApplication::activateIgnoringOtherApps(bool ignore) {
    active = true;
    recorder_.add("app.activateIgnoringOtherApps(" + flag(ignore) + ")");
}

// The "? " prefix lets Recorder::commands leave this line out.
bool FakeApplication::isActive() const {
    recorder_.add("? app.isActive -> " + flag(active));
    return active;
}

void FakeApplication::setMainMenu(const Menu& menu) {
    mainMenu = menu;
    recorder_.add("app.setMainMenu(" + std::to_string(menu.items.size()) + " items)");
}

void FakeApplication::setMenuItemState(const std::string& action, bool on) {
    menuItemStates[action] = on;
    recorder_.add("app.setMenuItemState(" + action + ", " + flag(on) + ")");
}

// Presence decides, not the value: a count of 0 is recorded as "0", and only an absent count as
// "none".
void FakeApplication::setDockBadge(std::optional<std::int64_t> count) {
    dockBadge = count;
    recorder_.add("app.setDockBadge(" + (count ? std::to_string(*count) : std::string("none")) +
                  ")");
}

void FakeApplication::setPrefersDarkStyle(std::optional<bool> dark) {
    prefersDark = dark;
    recorder_.add(std::string("app.setPrefersDarkStyle(") +
                  (dark ? (*dark ? "dark" : "light") : "none") + ")");
}

}  // namespace quovan::fake
