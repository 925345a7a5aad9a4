/*
 * Translates the core's menu keys, shortcut texts and action names by small fixed tables and
 * character checks, keeping no state between calls. acceleratorsFor builds on acceleratorFor: it
 * takes the finished accelerator, cuts off the key name and puts other key names behind the same
 * modifiers. Input the optional-returning functions don't recognise gives nullopt, which the
 * caller has to handle.
 */
#include "platform/gtk/rules/shortcuts.h"

#include <optional>
#include <utility>

namespace quovan::gtk {

std::optional<std::string> acceleratorFor(std::string_view key, platform::KeyModifiers modifiers) {
    // Keys are single bytes, so an empty key, a word or a non-ASCII character in UTF-8 stops here
    // and key[0] is always valid.
    if (key.size() != 1) return std::nullopt;
    const char c = key[0];
    std::string name;
    bool shift = modifiers.has(platform::KeyModifier::shift);
    if (c >= 'a' && c <= 'z') {
        name = std::string(1, c);
    } else if (c >= 'A' && c <= 'Z') {
        name = std::string(1, static_cast<char>(c - 'A' + 'a'));
        // "K" with command gives "<Control><Shift>k", the same as "k" with command and shift.
        shift = true;
    } else if (c >= '0' && c <= '9') {
        name = std::string(1, c);
    } else {
        static constexpr std::pair<char, const char*> kNamed[] = {
            {'[', "bracketleft"}, {']', "bracketright"}, {',', "comma"}, {'.', "period"},
            {'/', "slash"},       {';', "semicolon"},    {'-', "minus"}, {'=', "equal"},
            {'\\', "backslash"},  {'+', "plus"},
        };
        for (const auto& [symbol, keyName] : kNamed) {
            if (symbol == c) name = keyName;
        }
        // Still empty means no table entry matched the symbol.
        if (name.empty()) return std::nullopt;
    }
    std::string accel;
    if (modifiers.has(platform::KeyModifier::command)) accel += "<Control>";
    if (shift) accel += "<Shift>";
    return accel + name;
}

std::vector<std::string> acceleratorsFor(std::string_view key,
                                         platform::KeyModifiers modifierKeys) {
    const auto first = acceleratorFor(key, modifierKeys);
    if (!first) return {};
    std::vector<std::string> accelerators = {*first};
    static constexpr std::pair<std::string_view, const char*> kAlso[] = {
        {"+", "equal"},
        {"+", "KP_Add"},
        {"-", "KP_Subtract"},
        {"0", "KP_0"},
    };
    // The same modifiers as the first, which ends in the key's own name.
    const std::string modifiers = first->substr(0, first->rfind('>') + 1);
    // For "+" with command the first is "<Control>plus", so this adds "<Control>equal" and
    // "<Control>KP_Add". Without modifiers rfind finds nothing, npos + 1 wraps to 0 and the prefix
    // is empty.
    for (const auto& [symbol, other] : kAlso) {
        if (symbol == key) accelerators.push_back(modifiers + other);
    }
    return accelerators;
}

std::string linuxShortcutText(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> kSymbols[] = {
        {"\u2318", "Ctrl+"}, {"\u21e7", "Shift+"}, {"\u2325", "Alt+"}, {"\u2303", "Ctrl+"}};
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        for (const auto& [symbol, words] : kSymbols) {
            // Each symbol takes several bytes in UTF-8. Near the end substr returns a shorter
            // piece, which simply doesn't match.
            if (text.substr(i, symbol.size()) == symbol) {
                out += words;
                i += symbol.size();
                replaced = true;
                break;
            }
        }
        // Copies one byte at a time; other multi-byte characters come through whole because their
        // bytes follow in order.
        if (!replaced) out += text[i++];
    }
    return out;
}

std::optional<std::string> doubleClickChoice(std::string_view gtkChoice) {
    if (gtkChoice == "minimize") return "Minimize";
    if (gtkChoice == "none") return "None";
    return std::nullopt;  // "toggle-maximize" and anything else: zoom
}

std::optional<std::string> editingCommandFor(std::string_view action) {
    static constexpr std::pair<std::string_view, const char*> kCommands[] = {
        {"undo:", "Undo"}, {"redo:", "Redo"},   {"cut:", "Cut"},
        {"copy:", "Copy"}, {"paste:", "Paste"}, {"selectAll:", "SelectAll"}};
    for (const auto& [name, command] : kCommands) {
        if (name == action) return command;
    }
    return std::nullopt;
}

std::string actionNameFor(std::string_view action) {
    std::string name;
    for (const char c : action) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '.';
        // Other characters are dropped, not replaced, so a text without an allowed one gives an
        // empty name.
        if (allowed) name += c;
    }
    return name;
}

}  // namespace quovan::gtk
