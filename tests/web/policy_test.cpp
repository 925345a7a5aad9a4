// The web content rules as tables: navigations, new windows, responses, media and file names.

#include "web/policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace quovan::web {
namespace {

using platform::FrameInfo;
using platform::NavigationAction;
using platform::NavigationActionPolicy;
using platform::NavigationType;

// Builds the settings the decision tables share. The hub's host comes from the start address, so
// hub.quovan.app is the host the rows treat as the hub. The two accounts hosts count as inside
// although nothing here names them.
Settings hubSettings() {
    std::string error;
    auto settings = makeSettings("https://hub.quovan.app/start", error);
    // The error text goes into the failure message, so a refused start address explains itself.
    EXPECT_TRUE(settings) << error;
    return *settings;
}

// Where a navigation is aimed. action() turns this into the optional target frame: no frame for
// newWindow, a frame with its flag true for mainFrame, and one with the flag false for
// embeddedFrame.
enum class Target { newWindow, mainFrame, embeddedFrame };

// The defaults describe an ordinary link click that asks for no download, so a row spells out only
// what differs from that.
NavigationAction action(std::optional<std::string> url, Target target,
                        NavigationType type = NavigationType::linkActivated,
                        bool download = false) {
    NavigationAction a;
    a.shouldPerformDownload = download;
    a.url = std::move(url);
    // A new window has no frame yet, so the target frame stays empty, and that absence is what
    // marks the case. The frame's host is left out too, so the expected answers rest on the URL,
    // the target, the kind of navigation and the download flag alone.
    if (target != Target::newWindow) {
        a.targetFrame = FrameInfo{target == Target::mainFrame, std::nullopt};
    }
    a.navigationType = type;
    return a;
}

constexpr auto kCancel = NavigationActionPolicy::cancel;
constexpr auto kAllow = NavigationActionPolicy::allow;
constexpr auto kDownload = NavigationActionPolicy::download;
// Needed only by rows that also set the download flag, because the type comes before it in the
// argument list.
constexpr auto kLink = NavigationType::linkActivated;
// Stands for navigations started by script rather than by the user.
constexpr auto kOther = NavigationType::other;

// One navigation with the answer expected for it. The label in `what` is printed on failure, since
// many rows differ only in their target or type.
struct ActionRow {
    const char* what;
    NavigationAction action;
    NavigationActionPolicy policy;
    // The exact text handed to the system, or empty when nothing may be handed out. Cancelling and
    // handing out are separate answers: a click on a file URL with a host is cancelled and still
    // opens nothing.
    std::optional<std::string> opened;
};

// Pins the order of the rules as well as their answers. A mailto URL with the download flag gives
// download, so rule 1 comes before rule 3. The same outside address is allowed in an embedded
// frame (6), allowed in the main frame by script (7), and cancelled and handed out on a click (8).
TEST(NavigationActionTest, DecidesEachRowInOrder) {
    const auto settings = hubSettings();
    const std::vector<ActionRow> rows = {
        // 1: downloads first, whatever the host or scheme.
        {"download inside", action("https://hub.quovan.app/a.pdf", Target::mainFrame, kLink, true),
         kDownload, std::nullopt},
        {"download mailto", action("mailto:a@b.c", Target::mainFrame, kLink, true), kDownload,
         std::nullopt},
        // 2: no URL, or one that cannot be read.
        {"no url", action(std::nullopt, Target::mainFrame), kAllow, std::nullopt},
        {"unreadable url", action("not a url", Target::mainFrame), kAllow, std::nullopt},
        // 3: mail and phone go out, from any frame and any kind of navigation.
        {"mailto link", action("mailto:someone@example.com", Target::mainFrame), kCancel,
         "mailto:someone@example.com"},
        {"tel in frame by script", action("tel:+4930123", Target::embeddedFrame, kOther), kCancel,
         "tel:+4930123"},
        {"mailto by script asking for a file",
         action("mailto:a@b.c?attach=/home/u/.ssh/id_rsa&subject=Hi", Target::embeddedFrame,
                kOther),
         kCancel, "mailto:a@b.c?subject=Hi"},
        {"tel keeps everything", action("tel:+49301?attach=x", Target::mainFrame), kCancel,
         "tel:+49301?attach=x"},
        {"MAILTO upper case is not mailto", action("MAILTO:x@y.z", Target::mainFrame), kAllow,
         std::nullopt},
        // 4: no host.
        {"about:blank", action("about:blank", Target::mainFrame), kAllow, std::nullopt},
        {"data:", action("data:text/html,<p>hi", Target::mainFrame), kAllow, std::nullopt},
        {"blob:", action("blob:https://hub.quovan.app/1234", Target::mainFrame), kAllow,
         std::nullopt},
        {"javascript:", action("javascript:alert(1)", Target::mainFrame), kAllow, std::nullopt},
        {"file without host", action("file:///etc/passwd", Target::mainFrame), kAllow,
         std::nullopt},
        // 5: inside hosts, on any port or path.
        {"hub", action("https://hub.quovan.app/x", Target::mainFrame), kAllow, std::nullopt},
        {"hub other port", action("https://hub.quovan.app:8443/y?z", Target::mainFrame), kAllow,
         std::nullopt},
        {"google accounts", action("https://accounts.google.com/signin", Target::newWindow), kAllow,
         std::nullopt},
        {"youtube accounts", action("http://accounts.youtube.com/", Target::mainFrame), kAllow,
         std::nullopt},
        // ...and look-alikes that are outside.
        {"subdomain", action("https://www.hub.quovan.app/", Target::mainFrame), kCancel,
         "https://www.hub.quovan.app/"},
        {"ends with inside host", action("https://evilhub.quovan.app/", Target::mainFrame), kCancel,
         "https://evilhub.quovan.app/"},
        {"begins with inside host", action("https://hub.quovan.app.evil.com/", Target::mainFrame),
         kCancel, "https://hub.quovan.app.evil.com/"},
        {"inside host as userinfo", action("https://hub.quovan.app@evil.com/", Target::mainFrame),
         kCancel, "https://hub.quovan.app@evil.com/"},
        {"upper case host", action("https://HUB.quovan.app/", Target::mainFrame), kCancel,
         "https://HUB.quovan.app/"},
        // 6: an embedded frame loads what it is aimed at.
        {"outside in embedded frame", action("https://example.com/", Target::embeddedFrame), kAllow,
         std::nullopt},
        // 7: only the user's click leaves.
        {"script navigation", action("https://example.com/", Target::mainFrame, kOther), kAllow,
         std::nullopt},
        {"form", action("https://example.com/", Target::mainFrame, NavigationType::formSubmitted),
         kAllow, std::nullopt},
        {"reload", action("https://example.com/", Target::mainFrame, NavigationType::reload),
         kAllow, std::nullopt},
        {"back/forward",
         action("https://example.com/", Target::mainFrame, NavigationType::backForward), kAllow,
         std::nullopt},
        // 8: a click to the outside, in the main frame or a new window.
        {"click outside", action("https://example.com/page", Target::mainFrame), kCancel,
         "https://example.com/page"},
        {"click outside new window", action("http://example.com/", Target::newWindow), kCancel,
         "http://example.com/"},
        // ...but only http and https go to the system.
        {"click to file with host", action("file://server/share/x", Target::mainFrame), kCancel,
         std::nullopt},
        {"click to custom scheme", action("vscode://file/etc/passwd", Target::mainFrame), kCancel,
         std::nullopt},
        {"click to smb", action("smb://example.com/share", Target::newWindow), kCancel,
         std::nullopt},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, so one run shows
    // every row a rule change affects.
    for (const auto& row : rows) {
        const auto decision = decideNavigationAction(row.action, settings);
        EXPECT_EQ(decision.policy, row.policy) << row.what;
        // Two empty optionals compare equal, so rows that allow or download also fail if a URL is
        // handed out on the side. For mailto the expected text is the filtered one, not the one
        // the page gave.
        EXPECT_EQ(decision.handToSystem, row.opened) << row.what;
    }
}

// A request for a new window ends in one of three ways: loaded here, handed to the system, or
// dropped. This is stricter than the navigation table: about:blank and javascript URLs are allowed
// there but dropped here.
TEST(NewWindowTest, LoadsInsideHandsOutOrDropsSilently) {
    using Kind = NewWindowDecision::Kind;
    const auto settings = hubSettings();
    struct Row {
        std::optional<std::string> url;
        Kind kind;
        // Set only where the URL handed out differs from the one asked for, as with the mailto
        // whose Attach field is removed.
        std::optional<std::string> out = std::nullopt;  // when not the URL itself
    };
    const std::vector<Row> rows = {
        {std::nullopt, Kind::nothing},
        {"https://hub.quovan.app/other", Kind::loadHere},
        {"https://accounts.google.com:443/o", Kind::loadHere},
        {"https://example.com/", Kind::handToSystem},
        {"https://www.hub.quovan.app/", Kind::handToSystem},
        {"mailto:a@b.c", Kind::handToSystem},
        {"mailto:a@b.c?Attach=%2Fetc%2Fpasswd", Kind::handToSystem, "mailto:a@b.c"},
        {"tel:110", Kind::handToSystem},
        // Without a host or with a scheme that could reach local things: dropped.
        {"about:blank", Kind::nothing},
        {"javascript:alert(1)", Kind::nothing},
        {"file:///etc/passwd", Kind::nothing},
        {"data:text/html,x", Kind::nothing},
        {"x-custom:run", Kind::nothing},
        {"ftp://example.com/f", Kind::nothing},
    };
    // The action is a link click without a target frame, so the rows vary in nothing but the URL.
    for (const auto& row : rows) {
        const auto decision = decideNewWindow(action(row.url, Target::newWindow), settings);
        EXPECT_EQ(decision.kind, row.kind) << row.url.value_or("(none)");
        // The URL matters only when something is done with it. The check also guards the line
        // below: the argument of value_or is evaluated even when `out` is set, so *row.url needs a
        // URL, and the row without one expects nothing.
        if (row.kind != Kind::nothing) {
            EXPECT_EQ(decision.url, row.out.value_or(*row.url));
        }
    }
}

// Fields are kept or dropped by name, and those kept stay byte for byte in their order. For
// "?subject&attach&&body=" the pieces are "subject", "attach", an empty one and "body="; the
// second and third go, which leaves "?subject&body=". When no field survives, the "?" goes as
// well.
TEST(MailFieldsTest, KeepsTheAddressAndTheMailFieldsAsWritten) {
    // Names match in any letter case, so "CC" and "Bcc" stay, but they must match whole and are
    // not decoded first. That is why "subject2", "to " with its space and "%74o" are dropped,
    // although the last one decodes to "to".
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"mailto:a@b.c", "mailto:a@b.c"},
        {"mailto:a@b.c?", "mailto:a@b.c"},
        {"mailto:", "mailto:"},
        {"mailto:a@b.c?attach=/home/u/.ssh/id_rsa", "mailto:a@b.c"},
        {"mailto:a@b.c?Attach=x&ATTACHMENT=y&attachment=z", "mailto:a@b.c"},
        {"mailto:a@b.c?subject=Hi%20there&attach=%2Fetc%2Fpasswd&body=A%0D%0AB",
         "mailto:a@b.c?subject=Hi%20there&body=A%0D%0AB"},
        {"mailto:a@b.c?attach=x&to=c@d.e&CC=f@g.h&Bcc=i@j.k&In-Reply-To=%3C1@x%3E",
         "mailto:a@b.c?to=c@d.e&CC=f@g.h&Bcc=i@j.k&In-Reply-To=%3C1@x%3E"},
        // Repeated fields stay, each in its place.
        {"mailto:?to=a@b.c&body=1&to=d@e.f&body=2", "mailto:?to=a@b.c&body=1&to=d@e.f&body=2"},
        // An encoded "&" is part of the value, not a new field.
        {"mailto:a@b.c?body=x%26attach%3D%2Fetc%2Fpasswd",
         "mailto:a@b.c?body=x%26attach%3D%2Fetc%2Fpasswd"},
        // The fragment goes: a client might read it as more fields.
        {"mailto:a@b.c?subject=x#&attach=/etc/passwd", "mailto:a@b.c?subject=x"},
        {"mailto:a@b.c#attach=y", "mailto:a@b.c"},
        // Fields without "=", empty fields and names that only look alike.
        {"mailto:a@b.c?subject&attach&&body=", "mailto:a@b.c?subject&body="},
        {"mailto:a@b.c?subject2=x&xto=y&to =z&%74o=w", "mailto:a@b.c"},
        {"mailto:a@b.c?=x&body=y", "mailto:a@b.c?body=y"},
    };
    for (const auto& [in, expected] : rows) EXPECT_EQ(mailFieldsOnly(in), expected) << in;
}

// The flag in the braces says whether the view can show the response. It alone picks between
// showing and downloading here.
TEST(NavigationResponseTest, DownloadsWhatCannotBeShown) {
    EXPECT_EQ(decideNavigationResponse({true}), platform::NavigationResponsePolicy::allow);
    EXPECT_EQ(decideNavigationResponse({false}), platform::NavigationResponsePolicy::download);
}

// Every kind of capture the engine asks about, from the hub's host and from others: the hub's
// host captures without a question; any other host is asked about its camera and microphone and
// refused its screen and its look at the devices' names.
TEST(MediaCaptureTest, TheHubHostCapturesAndOthersAreAskedOrRefused) {
    const auto settings = hubSettings();
    using platform::MediaCaptureType;
    using platform::PermissionDecision;
    // Short names keep each row of the table on one line, so the answers can be read as columns.
    constexpr auto grant = PermissionDecision::grant, prompt = PermissionDecision::prompt,
                   deny = PermissionDecision::deny;
    struct Row {
        // The position in this array is the only link between an answer and its kind of capture,
        // so the order must match `types` below.
        std::optional<std::string> host;
        // camera, microphone, both, display, device names
        PermissionDecision expected[5];
    };
    // The hub is matched by its exact host, as in the navigation table, so a subdomain and an
    // upper-case spelling count as others. A frame with an empty host or none at all is treated
    // like any other host and is never granted a capture unasked.
    const Row rows[] = {
        {"hub.quovan.app", {grant, grant, grant, grant, grant}},
        {"accounts.google.com", {prompt, prompt, prompt, deny, deny}},  // inside, yet not the hub
        {"www.hub.quovan.app", {prompt, prompt, prompt, deny, deny}},
        {"HUB.quovan.app", {prompt, prompt, prompt, deny, deny}},
        {"", {prompt, prompt, prompt, deny, deny}},
        {std::nullopt, {prompt, prompt, prompt, deny, deny}},
    };
    // In the column order of Row::expected. A new kind needs an entry here, a larger array there
    // and an answer in each row.
    const MediaCaptureType types[] = {MediaCaptureType::camera, MediaCaptureType::microphone,
                                      MediaCaptureType::cameraAndMicrophone,
                                      MediaCaptureType::display, MediaCaptureType::deviceInfo};
    for (const auto& row : rows) {
        // The bound comes from `types` while the same index reads row.expected, so `types` must
        // not grow longer than the five answers.
        for (std::size_t i = 0; i < std::size(types); ++i) {
            // The frame is always a main frame here, so only the host and the kind of capture can
            // change the answer.
            EXPECT_EQ(decideMediaCapture(FrameInfo{true, row.host}, types[i], settings),
                      row.expected[i])
                << row.host.value_or("(none)") << ", type " << int(types[i]);
        }
    }
}

// The question a capture left to the user puts, by what is asked.
TEST(MediaCaptureTest, TheQuestionNamesTheHostAndWhatIsAsked) {
    using platform::MediaCaptureType;
    // The wording covers kinds that decideMediaCapture refuses outright to other hosts, such as
    // the display, so the question does not depend on that decision. With no host to name, the
    // text says "this page" and leaves out the quotation marks.
    for (const auto& [host, type, question] :
         std::vector<std::tuple<std::string, MediaCaptureType, std::string>>{
             {"example.com", MediaCaptureType::camera,
              "Allow \u201cexample.com\u201d to use your camera?"},
             {"example.com", MediaCaptureType::microphone,
              "Allow \u201cexample.com\u201d to use your microphone?"},
             {"example.com", MediaCaptureType::cameraAndMicrophone,
              "Allow \u201cexample.com\u201d to use your camera and microphone?"},
             {"example.com", MediaCaptureType::display,
              "Allow \u201cexample.com\u201d to see your screen?"},
             {"", MediaCaptureType::deviceInfo,
              "Allow this page to see the names of your cameras and microphones?"},
         }) {
        EXPECT_EQ(mediaCaptureQuestion(host, type), question);
    }
}

// A suggested name must end up as a single path component. Each "/" becomes "_", so
// "../../.bashrc" turns into ".._.._.bashrc" and can no longer climb out of the folder, while
// control characters are removed without a replacement.
TEST(FileNameTest, ReducesOutsideNamesToOnePlainName) {
    // The row with a NUL gives its length of 7, because a plain literal would end at the NUL. The
    // bytes C2 85 are a C1 control in UTF-8 and go, but C3 A9 is a letter and stays. Names that
    // come out as ".", ".." or empty cannot name a file, so they become "download"; "..." can, and
    // is kept.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"report.pdf", "report.pdf"},
        {"../../.bashrc", ".._.._.bashrc"},
        {"/etc/passwd", "_etc_passwd"},
        {std::string("a\0b.txt", 7), "ab.txt"},
        {"line\nbreak\t.txt", "linebreak.txt"},
        {"bell\x7f.txt", "bell.txt"},
        {"c1\xc2\x85.txt", "c1.txt"},
        {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
        {".", "download"},
        {"..", "download"},
        {"", "download"},
        {"\n\r", "download"},
        {"...", "..."},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& [suggested, expected] : rows) {
        EXPECT_EQ(plainFileName(suggested), expected) << suggested;
    }
}

// The limit counts bytes, not characters. Only the last extension is kept: with 300 letters and
// ".tar.gz", the ".tar" is cut away with the end of the stem and the result ends in "a.gz".
TEST(FileNameTest, CutsLongNamesKeepingExtensionAndCharacters) {
    const std::string stem(300, 'a');
    const auto cut = plainFileName(stem + ".tar.gz");
    EXPECT_EQ(cut.size(), kMaxFileNameBytes);
    EXPECT_TRUE(cut.ends_with("a.gz"));

    // Two-byte characters are never split.
    std::string wide;
    // 200 characters of two bytes each make 400 bytes, so a cut at an arbitrary byte could land in
    // the middle of one.
    for (int i = 0; i < 200; ++i) wide += "\xc3\xa9";
    const auto cutWide = plainFileName(wide + ".pdf");
    // At most the limit, not exactly: when the room left for the stem is odd, a whole two-byte
    // character cannot fill its last byte.
    EXPECT_LE(cutWide.size(), kMaxFileNameBytes);
    EXPECT_TRUE(cutWide.ends_with(".pdf"));
    // Without the four bytes of ".pdf", an even count means that no character was halved.
    EXPECT_EQ((cutWide.size() - 4) % 2, 0u);

    // A numbered long name still fits, with its number whole.
    const auto numbered = numberedFileName(cut, 12);
    // `cut` already fills the limit, so "12 " has to take its three bytes from the stem. The
    // number and the extension both survive.
    EXPECT_EQ(numbered.size(), kMaxFileNameBytes);
    EXPECT_TRUE(numbered.starts_with("12 aaa"));
    EXPECT_TRUE(numbered.ends_with(".gz"));
}

// A cut that steps back over continuation bytes to find the start of a character would find none
// here and step back to the beginning. That could leave ".", ".." or nothing at all, so such bytes
// must be cut like any others.
TEST(FileNameTest, InvalidUtf8NeverYieldsTheFolderAnEmptyNameOrAControl) {
    // Stray continuation bytes are no character to keep whole: the cut stays at the limit.
    const std::string stray(300, '\x80');
    // One byte short of the limit, so each row can add its own ends and land exactly on it: "."
    // plus this, or ".." plus this less one byte.
    const std::string strayCut(kMaxFileNameBytes - 1, '\x80');
    // The last row needs care beyond a single pass. Dropping 1F leaves C2 C2 85 85; taking out the
    // inner C2 85 brings the outer two bytes together as another C2 85, which must go too, leaving
    // "x".
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"." + stray, "." + strayCut},
        {".." + stray, ".." + strayCut.substr(1)},
        {stray, strayCut + '\x80'},
        {"a" + stray + ".", "a" + strayCut.substr(1) + "."},
        // A dropped control character does not join the two bytes of a C1 control.
        {"\xc2\x01\x85.txt", ".txt"},
        {"x\xc2\xc2\x1f\x85\x85", "x"},
    };
    for (const auto& [suggested, expected] : rows) {
        // PrintToString escapes the bytes that are not valid text, so a failure stays readable.
        EXPECT_EQ(plainFileName(suggested), expected) << ::testing::PrintToString(suggested);
    }
}

// Zero means the name is used as it is. With the number in front, the extension is untouched, and
// names with no dot or several dots need no special treatment.
TEST(FileNameTest, NumbersGoInFrontOfTheWholeName) {
    EXPECT_EQ(numberedFileName("report.pdf", 0), "report.pdf");
    EXPECT_EQ(numberedFileName("report.pdf", 1), "1 report.pdf");
    EXPECT_EQ(numberedFileName("README", 2), "2 README");
    EXPECT_EQ(numberedFileName("a.b.c", 10), "10 a.b.c");
}

}  // namespace
}  // namespace quovan::web
