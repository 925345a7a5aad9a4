/*
 * Translates names, codes and settings between the app's shared interface and the forms GTK,
 * WebKit and the Linux desktop use. Each function works from its arguments alone and keeps no
 * state, so they can be called in any order. Input without a counterpart is not an error: it gives
 * an empty result or a general value, and the caller falls back on its default.
 */
#include "platform/gtk/linux_mappings.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include <gio/gio.h>

#include "platform/ui.h"

namespace quovan::gtk {

// Gives GTK's accelerator syntax: "P" with the Command bit becomes "<Control><Shift>p". Bits other
// than Command and Shift are ignored. The size is counted in bytes, so a key outside ASCII, which
// takes several in UTF-8, gives nothing.
std::optional<std::string> acceleratorFor(std::string_view key, unsigned long mask) {
    if (key.size() != 1) return std::nullopt;
    const char c = key[0];
    std::string name;
    bool shift = (mask & platform::kShiftKeyMask) != 0;
    if (c >= 'a' && c <= 'z') {
        name = std::string(1, c);
    } else if (c >= 'A' && c <= 'Z') {
        name = std::string(1, static_cast<char>(c - 'A' + 'a'));
        // A capital letter means Shift even where the mask lacks it, since the key name itself is
        // written in lower case.
        shift = true;
    } else if (c >= '0' && c <= '9') {
        name = std::string(1, c);
    } else {
        static constexpr std::pair<char, const char*> kNamed[] = {
            {'[', "bracketleft"}, {']', "bracketright"}, {',', "comma"},
            {'.', "period"},      {'/', "slash"},        {';', "semicolon"},
            {'-', "minus"},       {'=', "equal"},        {'\\', "backslash"},
        };
        for (const auto& [symbol, keyName] : kNamed) {
            if (symbol == c) name = keyName;
        }
        if (name.empty()) return std::nullopt;
    }
    std::string accel;
    if (mask & platform::kCommandKeyMask) accel += "<Control>";
    if (shift) accel += "<Shift>";
    return accel + name;
}

std::string linuxShortcutText(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> kSymbols[] = {
        {"\u2318", "Ctrl+"}, {"\u21e7", "Shift+"}, {"\u2325", "Alt+"}, {"\u2303", "Ctrl+"}};
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        for (const auto& [symbol, words] : kSymbols) {
            if (text.substr(i, symbol.size()) == symbol) {
                out += words;
                i += symbol.size();
                replaced = true;
                break;
            }
        }
        // Other text is copied byte by byte. A longer UTF-8 character still arrives whole, because
        // no symbol can match from the middle of one.
        if (!replaced) out += text[i++];
    }
    return out;
}

std::optional<std::string> doubleClickChoice(std::string_view gtkChoice) {
    if (gtkChoice == "minimize") return "Minimize";
    if (gtkChoice == "none") return "None";
    return std::nullopt;  // "toggle-maximize" and anything else: zoom
}

// The whole name must match, colon included: "copy:" gives "Copy", while "copy" gives nothing.
std::optional<std::string> editingCommandFor(std::string_view action) {
    static constexpr std::pair<std::string_view, const char*> kCommands[] = {
        {"undo:", "Undo"}, {"redo:", "Redo"},   {"cut:", "Cut"},
        {"copy:", "Copy"}, {"paste:", "Paste"}, {"selectAll:", "SelectAll"}};
    for (const auto& [name, command] : kCommands) {
        if (name == action) return command;
    }
    return std::nullopt;
}

// Keeps just the characters GAction allows in a name, so "selectAll:" becomes "selectAll". Names
// that differ only in dropped characters come out the same, and one made of nothing else comes out
// empty.
std::string actionNameFor(std::string_view action) {
    std::string name;
    for (const char c : action) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (allowed) name += c;
    }
    return name;
}

DisplayBackend displayBackendFor(const DisplaySession& s) {
    // X11 is picked only in a Wayland session that offers it, has no layer shell and has no
    // backend named already. Plain Wayland does not tell window positions, which X11 does; with a
    // layer shell the edge panel can be placed without it.
    if (s.backendNamed || !s.wayland || s.layerShell || !s.x11) return DisplayBackend::asGtkChooses;
    return DisplayBackend::x11;
}

LauncherBadge launcherBadgeFor(const std::optional<std::string>& label) {
    if (!label || label->empty()) return {};
    std::int64_t count = 0;
    const char* first = label->data();
    const char* last = first + label->size();
    const auto [end, error] = std::from_chars(first, last, count);
    // The whole label must be a number that fits: "12" gives a count of 12, while "9+" or an
    // overflowing number gives no badge. "0" still counts as a number and sets the flag.
    if (error != std::errc() || end != last) return {};
    return {count, true};
}

std::string statusItemTitle(std::string_view name, std::string_view buttonTitle) {
    // Nothing is put between the two, so any space has to come with buttonTitle.
    return std::string(name) + std::string(buttonTitle);
}

std::string statusItemHeading(std::string_view name, bool available, std::string_view note) {
    if (available || note.empty()) return std::string(name);
    return std::string(name) + " \u2014 " + std::string(note);
}

platform::LoadError loadErrorFor(std::string_view domain, int code) {
    using platform::LoadError;
    // WebKit's own domains (webkit_*_error_quark), named here to keep WebKit out of this file.
    constexpr int kWebKitNetworkTransport = 300;
    constexpr int kWebKitNetworkCancelled = 302;
    // The domain is settled before the code is looked at, because a code has a meaning only within
    // its own domain. For policy, plugin and resolver errors the domain alone decides.
    if (domain == "WebKitPolicyError") return LoadError::policy;
    if (domain == "WebKitPluginError") return LoadError::plugin;
    if (domain == "WebKitNetworkError") {
        if (code == kWebKitNetworkCancelled) return LoadError::cancelled;
        if (code == kWebKitNetworkTransport) return LoadError::connectionLost;
        return LoadError::other;  // an unknown scheme, a missing file, a failure it names no more
    }
    if (domain == "g-resolver-error-quark") {
        // Not found, or the resolver could not ask (no network to ask through): either way the
        // name did not resolve.
        return LoadError::hostNotFound;
    }
    if (domain == "g-io-error-quark") {
        switch (code) {
            // A cancelled load can be reported in this domain or in WebKit's network domain; both
            // give the same value.
            case G_IO_ERROR_CANCELLED:
                return LoadError::cancelled;
            case G_IO_ERROR_HOST_NOT_FOUND:
                return LoadError::hostNotFound;
            case G_IO_ERROR_CONNECTION_REFUSED:
                return LoadError::connectionRefused;
            case G_IO_ERROR_TIMED_OUT:
                return LoadError::timedOut;
            case G_IO_ERROR_NETWORK_UNREACHABLE:
            case G_IO_ERROR_HOST_UNREACHABLE:
                return LoadError::networkUnreachable;
            case G_IO_ERROR_CONNECTION_CLOSED:  // also a broken pipe
            case G_IO_ERROR_NOT_CONNECTED:
            case G_IO_ERROR_PARTIAL_INPUT:  // the connection ended in the middle of the answer
                return LoadError::connectionLost;
            case G_IO_ERROR_PROXY_FAILED:
            case G_IO_ERROR_PROXY_AUTH_FAILED:
            case G_IO_ERROR_PROXY_NEED_AUTH:
            case G_IO_ERROR_PROXY_NOT_ALLOWED:
                return LoadError::proxyFailed;
            default:
                break;
        }
    }
    return LoadError::other;  // TLS, a bad answer, anything else
}

std::vector<std::string> spellingLanguages(const LocaleVariables& locale) {
    // The first variable that is not empty wins, in the usual order of precedence for messages:
    // all, then messages, then lang.
    const std::string& own = !locale.all.empty()        ? locale.all
                             : !locale.messages.empty() ? locale.messages
                                                        : locale.lang;
    const auto name = [](std::string_view entry) {
        // Cuts the encoding and modifier: "de_DE.UTF-8" becomes "de_DE". Without either,
        // find_first_of gives npos and the entry stays whole.
        return std::string(entry.substr(0, entry.find_first_of(".@")));
    };
    const std::string ownName = name(own);
    // A C or POSIX locale asks for no language, so the language list is not consulted, as in
    // gettext. The name is cut first, so "C.UTF-8" ends here too.
    if (ownName.empty() || ownName == "C" || ownName == "POSIX") return {};
    std::vector<std::string> languages;
    std::string_view list = locale.language.empty() ? std::string_view(own) : locale.language;
    while (!list.empty()) {
        const auto end = list.find(':');
        std::string language = name(list.substr(0, end));
        // The list moves on before the checks below, so a skipped entry cannot stall the loop.
        // With "de_AT:de:C:de_AT.UTF-8:en" the result is de_AT, de, en: order is kept, and repeats
        // are found after the encoding is cut.
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        if (language.empty() || language == "C" || language == "POSIX") continue;
        if (std::find(languages.begin(), languages.end(), language) == languages.end()) {
            languages.push_back(std::move(language));
        }
    }
    return languages;
}

}  // namespace quovan::gtk
