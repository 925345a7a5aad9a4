// The Linux side of the core's platform-neutral choices: accelerators, shortcut texts, the
// double-click setting, edit commands, the launcher badge, the status title, load errors and
// certificate faults.

#include "platform/gtk/rules/launcher_badge.h"
#include "platform/gtk/rules/load_errors.h"
#include "platform/gtk/rules/media_capture.h"
#include "platform/gtk/rules/shortcuts.h"
#include "platform/gtk/rules/spelling_languages.h"
#include "platform/gtk/rules/status_texts.h"
#include "platform/gtk/rules/wheel_steps.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui.h"

namespace quovan::gtk {
namespace {

using platform::KeyModifier;
constexpr auto kCommand = KeyModifier::command;

TEST(LinuxMappings, MenuKeysBecomeControlAccelerators) {
    struct Case {
        const char* key;
        platform::KeyModifiers modifiers;
        std::optional<std::string> accel;
    };
    const Case cases[] = {
        {"k", kCommand | KeyModifier::shift, "<Control><Shift>k"},
        {"r", kCommand, "<Control>r"},
        {"[", kCommand, "<Control>bracketleft"},
        {"Z", kCommand, "<Control><Shift>z"},  // the capital carries Shift
        {"q", kCommand, "<Control>q"},
        {"w", kCommand, "<Control>w"},
        {"h", kCommand, "<Control>h"},
        {"m", kCommand, "<Control>m"},
        {"a", {}, "a"},
        {"", kCommand, std::nullopt},
        {"ab", kCommand, std::nullopt},
        {"\t", kCommand, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(acceleratorFor(c.key, c.modifiers), c.accel) << "key '" << c.key << "'";
    }
}

// The zoom's keys as browsers take them: Ctrl+= and the keypad zoom in too, and so on.
TEST(LinuxMappings, AMenuKeyMayHaveOtherKeysThatMeanTheSame) {
    using Accels = std::vector<std::string>;
    struct Case {
        const char* key;
        platform::KeyModifiers modifiers;
        Accels accels;
    };
    const Case cases[] = {
        {"+", kCommand, {"<Control>plus", "<Control>equal", "<Control>KP_Add"}},
        {"-", kCommand, {"<Control>minus", "<Control>KP_Subtract"}},
        {"0", kCommand, {"<Control>0", "<Control>KP_0"}},
        {"0", {}, {"0", "KP_0"}},
        {"r", kCommand, {"<Control>r"}},
        {"Z", kCommand, {"<Control><Shift>z"}},
        {"=", kCommand, {"<Control>equal"}},
        {"", kCommand, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(acceleratorsFor(c.key, c.modifiers), c.accels) << "key '" << c.key << "'";
    }
}

// A wheel's notch is a step; a touchpad's small deltas add up to one, in one direction at a time.
TEST(LinuxMappings, TheWheelZoomsAStepANotch) {
    struct Case {
        const char* name;
        std::vector<double> deltas;
        std::vector<int> steps;
    };
    const Case cases[] = {
        {"notches", {1, 1, -1}, {1, 1, -1}},
        {"small deltas add up", {0.4, 0.4, 0.4, 0.4, 0.4}, {0, 0, 1, 0, 1}},
        {"upwards too", {-0.6, -0.6}, {0, -1}},
        {"turning back starts anew", {0.9, -0.2, 0.9}, {0, 0, 0}},
        {"a fast turn", {2.5, 0.5}, {2, 1}},
        {"nothing, or no number", {0, NAN, INFINITY, 0.5}, {0, 0, 0, 0}},
        {"more than a page of steps", {1e12}, {WheelSteps::kMostSteps}},
    };
    for (const auto& c : cases) {
        WheelSteps wheel;
        std::vector<int> steps;
        for (const double delta : c.deltas) steps.push_back(wheel.add(delta));
        EXPECT_EQ(steps, c.steps) << c.name;
    }
}

TEST(LinuxMappings, ShortcutSymbolsAreSpelledOut) {
    EXPECT_EQ(linuxShortcutText("Collapse to a narrow panel (\u2318\u21e7K)"),
              "Collapse to a narrow panel (Ctrl+Shift+K)");
    EXPECT_EQ(linuxShortcutText("plain text, \u00e9 kept"), "plain text, \u00e9 kept");
    EXPECT_EQ(linuxShortcutText(""), "");
}

TEST(LinuxMappings, TitlebarDoubleClickChoice) {
    EXPECT_EQ(doubleClickChoice("toggle-maximize"), std::nullopt);  // zoom
    EXPECT_EQ(doubleClickChoice("minimize"), "Minimize");
    EXPECT_EQ(doubleClickChoice("none"), "None");
    EXPECT_EQ(doubleClickChoice("lower"), std::nullopt);  // anything else: zoom
    EXPECT_EQ(doubleClickChoice("menu"), std::nullopt);
    EXPECT_EQ(doubleClickChoice(""), std::nullopt);
}

TEST(LinuxMappings, EditActionsReachWebKitCommands) {
    EXPECT_EQ(editingCommandFor("undo:"), "Undo");
    EXPECT_EQ(editingCommandFor("redo:"), "Redo");
    EXPECT_EQ(editingCommandFor("cut:"), "Cut");
    EXPECT_EQ(editingCommandFor("copy:"), "Copy");
    EXPECT_EQ(editingCommandFor("paste:"), "Paste");
    EXPECT_EQ(editingCommandFor("selectAll:"), "SelectAll");
    EXPECT_EQ(editingCommandFor("terminate:"), std::nullopt);
    EXPECT_EQ(editingCommandFor("copy"), std::nullopt);
}

TEST(LinuxMappings, MenuActionsGetValidActionNames) {
    for (const auto& [action, name] : std::vector<std::pair<std::string, std::string>>{
             {"terminate:", "terminate"},
             {"selectAll:", "selectAll"},
             {"performMiniaturize:", "performMiniaturize"},
             {"toggleCollapse", "toggleCollapse"},
         }) {
        EXPECT_EQ(actionNameFor(action), name);
    }
}

TEST(LinuxMappings, LauncherBadgeFromTheCount) {
    EXPECT_EQ(launcherBadgeFor(std::nullopt), (LauncherBadge{0, false}));
    EXPECT_EQ(launcherBadgeFor(3), (LauncherBadge{3, true}));
    EXPECT_EQ(launcherBadgeFor(INT64_MAX), (LauncherBadge{INT64_MAX, true}));
}

TEST(LinuxMappings, StatusTitleFollowsTheName) {
    EXPECT_EQ(statusItemTitle("Quovan Hub", " 3"), "Quovan Hub 3");
    EXPECT_EQ(statusItemTitle("Quovan Hub", ""), "Quovan Hub");
    // The tool tip's heading says what keeps the hub away, and only then.
    EXPECT_EQ(statusItemHeading("Quovan Hub", true, ""), "Quovan Hub");
    EXPECT_EQ(statusItemHeading("Quovan Hub", false, "offline"), "Quovan Hub \u2014 offline");
}

// WebKit's user-media requests by their devices (a screen capture asks for the display alone, as
// measured on WebKitGTK 2.50, with its sound where an engine offers that) and its permission
// queries by name; and the question the user is asked about each.
TEST(LinuxMappings, CaptureRequestsAndQueriesBecomeCaptureTypes) {
    using platform::MediaCaptureType;
    struct Row {
        bool audio, video, display;
        std::optional<MediaCaptureType> type;
    };
    for (const auto& row : std::vector<Row>{
             {true, false, false, MediaCaptureType::microphone},
             {false, true, false, MediaCaptureType::camera},
             {true, true, false, MediaCaptureType::cameraAndMicrophone},
             {false, false, true, MediaCaptureType::display},
             {true, false, true, MediaCaptureType::display},
             {false, false, false, std::nullopt},
         }) {
        EXPECT_EQ(captureTypeOfRequest(row.audio, row.video, row.display), row.type)
            << row.audio << row.video << row.display;
    }
    EXPECT_EQ(captureTypeOfQuery("camera"), MediaCaptureType::camera);
    EXPECT_EQ(captureTypeOfQuery("microphone"), MediaCaptureType::microphone);
    for (const char* other : {"notifications", "geolocation", "display-capture", "Camera", ""}) {
        EXPECT_EQ(captureTypeOfQuery(other), std::nullopt) << other;
    }
}

// The errors WebKit hands over for a failed load, as the network library made them (measured on
// WebKitGTK 2.50: an unknown name gives the resolver's NOT_FOUND, a closed port GIO's
// CONNECTION_REFUSED).
TEST(LinuxMappings, LoadErrorsByDomainAndCode) {
    using platform::LoadError;
    const struct {
        const char* domain;
        int code;
        LoadError error;
    } cases[] = {
        {"g-resolver-error-quark", G_RESOLVER_ERROR_NOT_FOUND, LoadError::hostNotFound},
        {"g-resolver-error-quark", G_RESOLVER_ERROR_TEMPORARY_FAILURE, LoadError::hostNotFound},
        {"g-io-error-quark", G_IO_ERROR_HOST_NOT_FOUND, LoadError::hostNotFound},
        {"g-io-error-quark", G_IO_ERROR_CONNECTION_REFUSED, LoadError::connectionRefused},
        {"g-io-error-quark", G_IO_ERROR_TIMED_OUT, LoadError::timedOut},
        {"g-io-error-quark", G_IO_ERROR_NETWORK_UNREACHABLE, LoadError::networkUnreachable},
        {"g-io-error-quark", G_IO_ERROR_HOST_UNREACHABLE, LoadError::networkUnreachable},
        {"g-io-error-quark", G_IO_ERROR_CONNECTION_CLOSED, LoadError::connectionLost},
        {"g-io-error-quark", G_IO_ERROR_NOT_CONNECTED, LoadError::connectionLost},
        {"g-io-error-quark", G_IO_ERROR_PARTIAL_INPUT, LoadError::connectionLost},
        {"g-io-error-quark", G_IO_ERROR_PROXY_FAILED, LoadError::proxyFailed},
        {"g-io-error-quark", G_IO_ERROR_PROXY_NEED_AUTH, LoadError::proxyFailed},
        {"g-io-error-quark", G_IO_ERROR_CANCELLED, LoadError::connectionLost},
        {"g-io-error-quark", G_IO_ERROR_FAILED, LoadError::other},
        {"g-io-error-quark", G_IO_ERROR_PERMISSION_DENIED, LoadError::other},
        {"WebKitNetworkError", 302, LoadError::cancelled},
        {"WebKitNetworkError", 300, LoadError::connectionLost},
        {"WebKitNetworkError", 301, LoadError::other},  // unknown protocol
        {"WebKitNetworkError", 399, LoadError::other},
        {"WebKitPolicyError", 102, LoadError::policy},  // interrupted by a decision
        {"WebKitPolicyError", 103, LoadError::policy},  // a port WebKit refuses
        {"WebKitPluginError", 299, LoadError::plugin},
        {"WebKitPluginError", 204, LoadError::plugin},  // the media player takes the load over
        // A certificate refused ("Unacceptable TLS certificate"), a handshake that failed (plain
        // HTTP where TLS was expected: "An unexpected TLS packet was received").
        {"g-tls-error-quark", G_TLS_ERROR_BAD_CERTIFICATE, LoadError::badCertificate},
        {"g-tls-error-quark", G_TLS_ERROR_MISC, LoadError::secureConnectionFailed},
        {"g-tls-error-quark", G_TLS_ERROR_HANDSHAKE, LoadError::secureConnectionFailed},
        {"g-tls-error-quark", G_TLS_ERROR_EOF, LoadError::secureConnectionFailed},
        // libsoup's: "Could not parse HTTP response", and its own redirect limit.
        {"soup-session-error-quark", 0, LoadError::badResponse},
        {"soup-session-error-quark", 1, LoadError::badResponse},
        {"soup-session-error-quark", 2, LoadError::tooManyRedirects},
        {"soup-session-error-quark", 4, LoadError::other},
        {"", 0, LoadError::other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.domain) + " " + std::to_string(c.code));
        EXPECT_EQ(loadErrorFor(c.domain, c.code), c.error);
    }
}

// WebKit ends a redirect loop with an error of no domain and no code ("Load cannot follow more
// than 20 redirections", measured on 2.50): only the redirections the load followed tell it.
TEST(LinuxMappings, ALoadThatFailsAfterTwentyRedirectionsLooped) {
    EXPECT_EQ(loadErrorFor("", 0, 20), platform::LoadError::tooManyRedirects);
    EXPECT_EQ(loadErrorFor("", 0, 19), platform::LoadError::other);
    // A failure with a reason of its own keeps it, however many redirections came first.
    EXPECT_EQ(loadErrorFor("g-io-error-quark", G_IO_ERROR_CONNECTION_REFUSED, 20),
              platform::LoadError::connectionRefused);
    EXPECT_EQ(loadErrorFor("g-tls-error-quark", G_TLS_ERROR_BAD_CERTIFICATE, 25),
              platform::LoadError::badCertificate);
}

// The flags as GnuTLS set them for the test's certificates (measured on Debian 12: an authority
// this computer does not trust adds UNKNOWN_CA to every other fault), and the others alone.
TEST(LinuxMappings, CertificateFaultsFromTheTlsLibrarysFlags) {
    using platform::CertificateFault;
    const struct {
        unsigned flags;
        bool selfSigned;
        CertificateFault fault;
    } cases[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA, false, CertificateFault::unknownAuthority},
        {G_TLS_CERTIFICATE_UNKNOWN_CA, true, CertificateFault::selfSigned},
        {G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_BAD_IDENTITY, false,
         CertificateFault::unknownAuthority},
        {G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_EXPIRED, true,
         CertificateFault::selfSigned},
        {G_TLS_CERTIFICATE_BAD_IDENTITY, false, CertificateFault::wrongHost},
        {G_TLS_CERTIFICATE_BAD_IDENTITY | G_TLS_CERTIFICATE_EXPIRED, false,
         CertificateFault::wrongHost},
        {G_TLS_CERTIFICATE_EXPIRED, false, CertificateFault::expired},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, false, CertificateFault::notYetValid},
        {G_TLS_CERTIFICATE_REVOKED | G_TLS_CERTIFICATE_UNKNOWN_CA, false,
         CertificateFault::revoked},
        {G_TLS_CERTIFICATE_INSECURE, false, CertificateFault::insecure},
        {G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_INSECURE, false, CertificateFault::expired},
        {G_TLS_CERTIFICATE_GENERIC_ERROR, false, CertificateFault::unverified},
        {0, false, CertificateFault::unverified},
        // Naming itself as its issuer counts only where no trusted authority vouches for it.
        {G_TLS_CERTIFICATE_EXPIRED, true, CertificateFault::expired},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + (c.selfSigned ? " self-signed" : ""));
        EXPECT_EQ(certificateFaultFor(c.flags, c.selfSigned), c.fault);
    }
}

TEST(LinuxMappings, SpellingFollowsTheLocaleOfMessages) {
    using V = std::vector<std::string>;
    const struct {
        LocaleVariables locale;
        V languages;
    } cases[] = {
        {{"", "", "", "de_DE.UTF-8"}, V{"de_DE"}},
        {{"", "", "", "sr_RS.UTF-8@latin"}, V{"sr_RS"}},
        {{"", "fr_FR.UTF-8", "es_ES.UTF-8", "de_DE.UTF-8"}, V{"fr_FR"}},  // LC_ALL first
        {{"", "", "es_ES.UTF-8", "de_DE.UTF-8"}, V{"es_ES"}},             // then LC_MESSAGES
        {{"pt_BR:pt:en", "", "", "pt_BR.UTF-8"}, V{"pt_BR", "pt", "en"}},
        {{"en_GB:C:en_GB.UTF-8::de", "", "", "en_GB.UTF-8"}, V{"en_GB", "de"}},
        {{"de_DE:en", "", "", "C.UTF-8"}, V{}},  // the C locale turns LANGUAGE off
        {{"de_DE", "POSIX", "", "en_US.UTF-8"}, V{}},
        {{"", "", "", ""}, V{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spellingLanguages(c.locale), c.languages)
            << c.locale.language << " / " << c.locale.all << " / " << c.locale.messages << " / "
            << c.locale.lang;
    }
}

}  // namespace
}  // namespace quovan::gtk
