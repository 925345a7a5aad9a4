/*
 * Turns each web request into a verdict and carries nothing out: every function works on its
 * arguments and returns a value. Navigations and new windows share a path: requestUrl parses the
 * address, its host is weighed against Settings::isInside, and systemUrl reduces a mailto: URL
 * before it is handed out. They part on an unreadable URL, which a navigation allows and a new
 * window drops. Download names go through plainFileName or numberedFileName into fitName;
 * numberedFileName does not clean its input, so a name from outside needs plainFileName first.
 */
#include "web/policy.h"

#include <algorithm>

namespace quovan::web {

using platform::NavigationActionPolicy;

namespace {

std::optional<Url> requestUrl(const platform::NavigationAction& action) {
    if (!action.url) return std::nullopt;
    // A URL that cannot be read counts as none, as with the engine's own URL type.
    return parseUrl(*action.url);
}

bool isMailOrPhone(const Url& url) {
    return url.scheme == "mailto" || url.scheme == "tel";
}

bool isMailField(std::string_view name) {
    static constexpr std::string_view kFields[] = {"to",      "cc",   "bcc",
                                                   "subject", "body", "in-reply-to"};
    for (const auto field : kFields) {
        // The length test comes first because this form of std::equal reads as many bytes from
        // `field` as `name` has. Only ASCII letters are folded and nothing is decoded, so `CC`
        // counts as `cc` but `%63c` does not.
        if (name.size() == field.size() &&
            std::equal(name.begin(), name.end(), field.begin(), [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
            })) {
            return true;
        }
    }
    return false;
}

// The URL text as it may go to the system.
std::string systemUrl(const Url& url) {
    return url.scheme == "mailto" ? mailFieldsOnly(url.text) : url.text;
}

bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Cuts `name` to `maxBytes`, keeping a short extension and never splitting a UTF-8 sequence.
std::string fitName(const std::string& name, std::size_t maxBytes) {
    if (name.size() <= maxBytes) return name;
    std::string extension;
    // A dot at position 0 begins the name itself, not an extension. With 255 bytes an extension
    // may take up to 127, dot included; a longer tail is cut like ordinary text, so that at least
    // half the room is left for the stem.
    if (const auto dot = name.rfind('.');
        dot != std::string::npos && dot > 0 && name.size() - dot <= maxBytes / 2) {
        extension = name.substr(dot);
    }
    // The name is longer than `maxBytes`, so the cut falls inside it and name[cut] can be read.
    // For 300 bytes ending in `.pdf` it is 255 - 4 = 251.
    std::size_t cut = maxBytes - extension.size();
    // Step back to the start of the character the cut goes through. Stray continuation bytes
    // (invalid UTF-8) are no character: stepping back over them could leave nothing, or ".".
    std::size_t start = cut;
    while (start > 0 && cut - start < 3 && isContinuation(name[start])) --start;
    const auto lead = static_cast<unsigned char>(name[start]);
    // With the cut at 251, a 3-byte character starting at 250 would end at 253, so the cut moves
    // back to 250. A stray continuation byte counts as length 1 and leaves the cut where it was.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (start + length > cut) cut = start;
    return name.substr(0, cut) + extension;
}

}  // namespace

// Copies the address, then only the fields that pass: `mailto:x?attach=f&CC=y&&body=hi#z` becomes
// `mailto:x?CC=y&body=hi`.
std::string mailFieldsOnly(std::string_view mailto) {
    // No fragment: a mailto: URL has none, and a client might read one as more fields.
    mailto = mailto.substr(0, mailto.find('#'));
    const auto question = mailto.find('?');
    std::string out(mailto.substr(0, question));
    if (question == std::string_view::npos) return out;
    std::string_view query = mailto.substr(question + 1);
    // Stays `?` until a field is kept, so dropped fields at the front leave no stray `&`.
    char separator = '?';
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto field = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        // A field without `=` is judged by its whole text, since find then answers npos.
        if (field.empty() || !isMailField(field.substr(0, field.find('=')))) continue;
        out += separator;
        out += field;
        separator = '&';
    }
    return out;
}

bool mayHandToSystem(const Url& url) {
    if (isMailOrPhone(url)) return true;
    return (url.scheme == "http" || url.scheme == "https") && url.host.has_value();
}

ActionDecision decideNavigationAction(const platform::NavigationAction& action,
                                      const Settings& settings) {
    // Decided before the URL is looked at, so a download is kept as one whatever its scheme or
    // host.
    if (action.shouldPerformDownload) return {NavigationActionPolicy::download, std::nullopt};
    const auto url = requestUrl(action);
    if (!url) return {NavigationActionPolicy::allow, std::nullopt};
    // Has to come before the host test below, which would let a mail or phone URL without a host
    // load in the view.
    if (isMailOrPhone(*url)) return {NavigationActionPolicy::cancel, systemUrl(*url)};
    if (!url->host) return {NavigationActionPolicy::allow, std::nullopt};
    if (settings.isInside(*url->host)) return {NavigationActionPolicy::allow, std::nullopt};
    // An outside page embedded in a frame loads there. A missing target frame is not taken for a
    // subframe and goes on to the next test.
    if (action.targetFrame && !action.targetFrame->isMainFrame) {
        return {NavigationActionPolicy::allow, std::nullopt};
    }
    // Only a followed link leaves the app; any other navigation of the main frame to an outside
    // host stays in the view.
    if (action.navigationType != platform::NavigationType::linkActivated) {
        return {NavigationActionPolicy::allow, std::nullopt};
    }
    // The user clicked a link to the outside: it opens outside, and the page stays.
    if (!mayHandToSystem(*url)) return {NavigationActionPolicy::cancel, std::nullopt};
    return {NavigationActionPolicy::cancel, url->text};
}

NewWindowDecision decideNewWindow(const platform::NavigationAction& action,
                                  const Settings& settings) {
    using Kind = NewWindowDecision::Kind;
    const auto url = requestUrl(action);
    if (!url) return {Kind::nothing, {}};
    // Tested first, since an inside http or https URL would also pass mayHandToSystem and open
    // outside the app.
    if (url->host && settings.isInside(*url->host)) return {Kind::loadHere, url->text};
    if (!mayHandToSystem(*url)) return {Kind::nothing, {}};
    return {Kind::handToSystem, systemUrl(*url)};
}

platform::NavigationResponsePolicy decideNavigationResponse(
    const platform::NavigationResponse& response) {
    return response.canShowMimeType ? platform::NavigationResponsePolicy::allow
                                    : platform::NavigationResponsePolicy::download;
}

platform::PermissionDecision decideMediaCapture(const platform::FrameInfo& origin,
                                                platform::MediaCaptureType type,
                                                const Settings& settings) {
    using platform::MediaCaptureType;
    using platform::PermissionDecision;
    // Both hosts must be present, so two missing ones never count as a match. The comparison is
    // exact and does not use isInside: another inside host still goes through the switch.
    if (settings.HUB.host && origin.originHost && *origin.originHost == *settings.HUB.host) {
        return PermissionDecision::grant;
    }
    switch (type) {
        case MediaCaptureType::camera:
        case MediaCaptureType::microphone:
        case MediaCaptureType::cameraAndMicrophone:
            return PermissionDecision::prompt;
        case MediaCaptureType::display:
        case MediaCaptureType::deviceInfo:
            break;
    }
    return PermissionDecision::deny;
}

namespace {

// What the page would do, as the question says it.
const char* wishOf(platform::MediaCaptureType type) {
    using platform::MediaCaptureType;
    // The combined case and any value outside the enum reach the last return, so the text is never
    // null.
    switch (type) {
        case MediaCaptureType::camera:
            return "use your camera";
        case MediaCaptureType::microphone:
            return "use your microphone";
        case MediaCaptureType::cameraAndMicrophone:
            break;
        case MediaCaptureType::display:
            return "see your screen";
        case MediaCaptureType::deviceInfo:
            return "see the names of your cameras and microphones";
    }
    return "use your camera and microphone";
}

}  // namespace

std::string mediaCaptureQuestion(const std::string& host, platform::MediaCaptureType type) {
    const std::string who = host.empty() ? std::string("this page") : "\u201c" + host + "\u201d";
    return "Allow " + who + " to " + wishOf(type) + "?";
}

std::vector<std::string> notificationOrigins(const Settings& settings) {
    if (!settings.HUB.host) return {};
    return {settings.HUB.text};
}

std::string plainFileName(std::string_view suggested, std::size_t maxBytes) {
    std::string name;
    name.reserve(suggested.size());
    for (const char c : suggested) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) continue;
        name.push_back(c == '/' ? '_' : c);
        // C1 controls, U+0080 to U+009F, as UTF-8. Looked for in what is kept, so that a dropped
        // character cannot join the two bytes of one.
        const std::size_t n = name.size();
        // For the bytes C2 01 85, the 01 is skipped above, which brings C2 and 85 together in
        // `name`; testing `suggested` instead would miss that pair.
        if (n >= 2 && static_cast<unsigned char>(name[n - 2]) == 0xC2 && u >= 0x80 && u <= 0x9F) {
            name.resize(n - 2);
        }
    }
    // Checked after the filtering, which can itself leave an empty name or turn a dot, a control
    // character and a dot into `..`.
    if (name.empty() || name == "." || name == "..") name = "download";
    return fitName(name, maxBytes);
}

std::string numberedFileName(const std::string& name, unsigned long n, std::size_t maxBytes) {
    if (n == 0) return fitName(name, maxBytes);
    const std::string prefix = std::to_string(n) + " ";
    // The number takes its room from the name: `12 ` leaves 252 of 255 bytes. `maxBytes` must
    // exceed the prefix, as the subtraction is unsigned.
    return prefix + fitName(name, maxBytes - prefix.size());
}

}  // namespace quovan::web
