#include <memory>

#include "shell/app.h"
#include "shell/autostart.h"

namespace quovan {

namespace {

using platform::Menu;
using platform::MenuItem;

// An item the platform handles along its own chain (application, focused element, key window).
MenuItem item(std::string title, std::string action, std::string key) {
    MenuItem i;
    i.title = std::move(title);
    i.action = std::move(action);
    i.keyEquivalent = std::move(key);
    return i;
}

MenuItem separator() {
    MenuItem i;
    i.separator = true;
    return i;
}

// An untitled item of the main menu carrying one submenu.
MenuItem holder(std::string submenuTitle, std::vector<MenuItem> items) {
    MenuItem i;
    i.submenu = std::make_shared<Menu>(Menu{std::move(submenuTitle), std::move(items)});
    return i;
}

}  // namespace

void App::buildMenu() {
    Menu main;
    // Start at Login: checked while the login entry is there; no shortcut.
    MenuItem atLogin = item(kStartAtLoginTitle, kStartAtLoginAction, "");
    atLogin.target = weakAction(&App::toggleStartAtLogin);
    const auto entry = loginEntryPath();
    atLogin.state = entry && autostart::isEnabled(*entry);
    main.items.push_back(holder("", {
                                        std::move(atLogin),
                                        separator(),
                                        item("Hide Quovan Hub", "hide:", "h"),
                                        separator(),
                                        item("Quit Quovan Hub", "terminate:", "q"),
                                    }));
    // Redo's capital Z carries the Shift.
    std::vector<MenuItem> edit = {
        item("Undo", "undo:", "z"),
        item("Redo", "redo:", "Z"),
        separator(),
        item("Cut", "cut:", "x"),
        item("Copy", "copy:", "c"),
        item("Paste", "paste:", "v"),
        item("Select All", "selectAll:", "a"),
    };
    // The spelling languages come last, below the editing commands, where they are looked for
    // beside them; without a dictionary there is nothing to choose.
    if (!dictionaries_.empty()) {
        edit.push_back(separator());
        edit.push_back(spellingMenu());
    }
    main.items.push_back(holder("Edit", std::move(edit)));

    MenuItem collapse = item("Collapse or expand", "toggleCollapse", "k");
    collapse.modifierMask = platform::KeyModifier::command | platform::KeyModifier::shift;
    collapse.target = weakAction(&App::toggleCollapse);
    MenuItem reload = item("Reload", "reloadPage", "r");
    reload.target = weakAction(&App::reloadPage);
    MenuItem back = item("Back", "goBack", "[");
    back.target = weakAction(&App::goBack);
    // The zoom follows, in a section of its own, as browsers place it in their View menu; "+"
    // stands for the key that zooms in, whatever the keyboard needs to type it.
    MenuItem zoomIn = item(kZoomInTitle, "zoomIn", "+");
    zoomIn.target = weakAction(&App::zoomIn);
    MenuItem zoomOut = item(kZoomOutTitle, "zoomOut", "-");
    zoomOut.target = weakAction(&App::zoomOut);
    MenuItem actual = item(kActualSizeTitle, "actualSize", "0");
    actual.target = weakAction(&App::actualSize);
    main.items.push_back(
        holder("View", {std::move(collapse), std::move(reload), std::move(back), separator(),
                        std::move(zoomIn), std::move(zoomOut), std::move(actual)}));

    main.items.push_back(holder("Window", {
                                              item("Minimize", "performMiniaturize:", "m"),
                                              item("Close", "performClose:", "w"),
                                          }));
    platform_.application().setMainMenu(main);
}

}  // namespace quovan
