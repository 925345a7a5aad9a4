#pragma once
// The web view as the core sees it, and the plain values that the engine's callbacks become
// before they reach the core.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/activation.h"
#include "platform/flags.h"
#include "platform/geometry.h"

namespace quovan::platform {

class Overlay;

// The frame a navigation or message comes from (or is aimed at).
struct FrameInfo {
    bool isMainFrame = true;
    std::optional<std::string> originHost;  // the host of the frame's security origin
};

enum class NavigationType {
    linkActivated = 0,
    formSubmitted,
    backForward,
    reload,
    formResubmitted,
    other
};

// The engine's own request behind a navigation action, with its method, body and headers. The
// core never looks inside; it only hands it back to the web view to load (loadActionRequest).
class ActionRequest {
  public:
    virtual ~ActionRequest() = default;
};

struct NavigationAction {
    bool shouldPerformDownload = false;
    std::optional<std::string> url;                // the request's URL, when it has one
    std::shared_ptr<const ActionRequest> request;  // absent when the engine gave none
    std::optional<FrameInfo> targetFrame;          // absent when a new window is asked for
    NavigationType navigationType = NavigationType::other;
};

struct NavigationResponse {
    bool canShowMimeType = true;
};

enum class NavigationActionPolicy { cancel = 0, allow = 1, download = 2 };

// Why the page's web content process ended without the app asking for it. An end the app asked
// for is never reported.
enum class WebContentProcessTermination { crashed, exceededMemoryLimit };
enum class NavigationResponsePolicy { allow = 1, download = 2 };

// Why a load of the main frame failed, as far as the core tells failures apart.
enum class LoadError {
    cancelled,               // another load took its place
    policy,                  // stopped by a decision (a download, an ignored navigation, a port)
    plugin,                  // a plug-in's failure, or the engine's media player taking the load
    hostNotFound,            // the name did not resolve
    connectionRefused,       // nothing listens there
    timedOut,                // no answer in time
    networkUnreachable,      // no route to the host: no network
    connectionLost,          // the connection closed or broke before the page came
    proxyFailed,             // the proxy could not be reached or refused
    badCertificate,          // the host's certificate was refused (LoadFailure says why)
    secureConnectionFailed,  // the encrypted connection could not be set up
    tooManyRedirects,        // the host kept redirecting and the page never came
    badResponse,             // the host's answer could not be read
    other,                   // anything else: a file or scheme error, one the engine names no more
};

// Why the certificate a host offered was refused. When several apply, the engine's report is read
// in this order (as browsers report them): who vouches for it comes before what it says, since
// without a trusted issuer its name and dates are only what anyone wrote.
enum class CertificateFault {
    revoked,           // its issuer withdrew it
    selfSigned,        // it names itself as its issuer: nobody vouches for it
    unknownAuthority,  // its issuer is no authority this computer trusts
    wrongHost,         // it is for another host
    expired,           // its time is over (or this computer's clock is wrong)
    notYetValid,       // its time has not begun (or this computer's clock is wrong)
    insecure,          // it is signed with an algorithm too weak to trust
    unverified,        // it could not be verified, for a reason the engine does not name
};

struct LoadFailure {
    std::string url;  // the address that failed to load
    LoadError error = LoadError::other;
    // Why the certificate was refused; meaningful only for LoadError::badCertificate.
    CertificateFault certificate = CertificateFault::unverified;
};

// The app's own page, shown in place of the web page while the hub cannot be shown: what
// happened, what comes next and one button.
struct PageNotice {
    std::string symbolName;  // the picture above the text (a symbol name, as for the status button)
    std::string title;
    std::string message;  // what failed, in one sentence
    std::string buttonTitle;
    std::function<void()> action;  // the button's
    // The next try, counted down on the page from when the notice is shown; none: none planned.
    std::optional<double> nextTryInSeconds;
    bool trying = false;  // a try is under way now
    // When the next try comes, where no countdown says it (e.g. "when the network changes").
    std::string nextTryNote;
};

struct ScriptMessage {
    std::string name;
    std::optional<FrameInfo> frame;  // absent when the sender could not be established
    nlohmann::json body;             // the posted value, converted from the page's script value
};

struct OpenPanelParameters {
    bool allowsMultipleSelection = false;
    bool allowsDirectories = false;
};

enum class PermissionDecision { prompt = 0, grant = 1, deny = 2 };

// What a page asks to capture: the camera, the microphone or both (getUserMedia), what is on the
// screen (getDisplayMedia), or only to know the devices it could capture by their names
// (enumerateDevices' labels).
enum class MediaCaptureType { camera, microphone, cameraAndMicrophone, display, deviceInfo };

// A step of the page's zoom that the user asked for with the pointer.
enum class ZoomDirection { in, out };
// How a proxy or a site asks who the user is.
enum class AuthenticationScheme {
    basic,
    digest,
    ntlm,
    negotiate,  // Kerberos: the system signs in or nobody does, no password helps
    htmlForm,
    clientCertificate,     // a certificate of the user's is asked for
    clientCertificatePin,  // the PIN of such a certificate
    serverTrust,
    other,  // the engine's default or an unknown scheme, asked with a user name and password
};

// A proxy or a site asks for credentials before it answers a request of the page.
struct AuthenticationChallenge {
    bool forProxy = false;
    std::string host;  // the proxy's, or the site's
    unsigned port = 0;
    std::string realm;  // the asker's own words for what it protects; may be empty
    AuthenticationScheme scheme = AuthenticationScheme::basic;
    bool isRetry = false;  // the credential given last for it was refused
};

enum class AuthenticationAction {
    ask,     // the app's own question, with a user name and a hidden password
    cancel,  // no credential: the request goes on without one, as if refused
    // Kept unanswered until the user signs in after all (WebView::resumeAuthentication). A
    // proxy refused once is never asked about again in the same run of the engine's network
    // process, so no proxy's request is ever refused.
    wait,
    withoutCertificate,  // the app has no certificate to give: the request goes on without
};

// How long the engine keeps a credential the user gave. None is ever stored on disk.
enum class CredentialPersistence { none, forSession };

// What the app's question says, and what it fills in.
struct AuthenticationQuestion {
    std::string title;
    std::string message;   // who asks
    std::string detail;    // what it says it protects, and whether the last try was refused
    std::string userName;  // filled in: the one given last in this run
};

struct AuthenticationDecision {
    AuthenticationAction action = AuthenticationAction::cancel;
    AuthenticationQuestion question;  // for `ask`
    CredentialPersistence persistence = CredentialPersistence::forSession;
};

enum class CachePolicy : int {
    useProtocolCachePolicy = 0,  // the protocol's own cache rules
};

struct UrlRequest {
    std::string url;
    CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy;
    double timeoutSeconds = 60;
};

// What the page's engine asks of the app about navigations and downloads.
class NavigationDelegate {
  public:
    virtual ~NavigationDelegate() = default;
    virtual NavigationActionPolicy decidePolicyForNavigationAction(const NavigationAction&) = 0;
    virtual NavigationResponsePolicy decidePolicyForNavigationResponse(
        const NavigationResponse&) = 0;
    virtual void didCommitNavigation() = 0;
    // A navigation became a download: answers the file path to write it to, or nothing to cancel.
    virtual std::optional<std::string> decideDownloadDestination(
        const std::string& suggestedFilename) = 0;
    // The download at that destination ended (finished or failed).
    virtual void downloadDidEnd(const std::string& destination, bool finished) = 0;
    // The page's web content process ended on its own; the view shows nothing until it loads
    // again.
    virtual void webContentProcessDidTerminate(WebContentProcessTermination reason) = 0;
    // A load of the main frame failed. Answers true when the app shows a page of its own for
    // it; the engine then shows nothing of its own.
    virtual bool didFailNavigation(const LoadFailure& failure) = 0;
    // Whether the engine finds the page's web content process answering (it looks only now and
    // then, e.g. when a key is sent to the page).
    virtual void webContentProcessResponsivenessChanged(bool responsive) = 0;
};

// What the page asks of the app that needs the user: new windows, pickers, dialogs, media.
class UIDelegate {
  public:
    virtual ~UIDelegate() = default;
    // Never opens a window; the app may load the request in the one web view instead.
    virtual void createWebView(const NavigationAction&) = 0;
    virtual void runOpenPanel(
        const OpenPanelParameters&,
        std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
    virtual void runJavaScriptAlert(const std::string& message, std::function<void()> done) = 0;
    virtual void runJavaScriptConfirm(const std::string& message,
                                      std::function<void(bool)> done) = 0;
    // Answered at once. The engine also asks, before a page captures and when it queries its
    // permission, what a request would get now: the same answer.
    virtual PermissionDecision requestMediaCapturePermission(const FrameInfo& origin,
                                                             MediaCaptureType type) = 0;
    // The words of the question that a `prompt` puts to the user.
    virtual std::string mediaCaptureQuestion(const FrameInfo& origin, MediaCaptureType type) = 0;
    // The user activated one of the page's notifications, with the token of that click where
    // the notification service sent one; the page hears of it too (its click event).
    virtual void notificationActivated(const Activation& activation) = 0;
    // The page opened a script dialog (alert, confirmation, prompt, leave-the-page question) and
    // waits for the user's answer: until then it answers nothing else.
    virtual void pageWaitsOnDialog() = 0;
    // The user turned the wheel over the page with the command key held: one step per notch.
    virtual void zoomWithPointer(ZoomDirection direction) = 0;
    // A proxy or a site wants credentials for a request of the page.
    virtual AuthenticationDecision decideAuthentication(const AuthenticationChallenge&) = 0;
    // The user answered the question that decision asked: with credentials of this user name
    // (the password goes to the engine alone), or by cancelling it; then the answer says what
    // becomes of the request (cancel or wait). Neither is called when the engine withdrew the
    // request before the user answered.
    virtual void authenticationGiven(const AuthenticationChallenge&,
                                     const std::string& userName) = 0;
    virtual AuthenticationAction authenticationCancelled(const AuthenticationChallenge&) = 0;
};

// How an overlay follows the view it lies on when the view is resized.
enum class AutoresizingFlag : unsigned {
    widthSizable = 2,
    heightSizable = 16,
};
using Autoresizing = Flags<AutoresizingFlag>;
constexpr Autoresizing operator|(AutoresizingFlag a, AutoresizingFlag b) {
    return Autoresizing(a) | b;
}

class ScriptMessageHandler {
  public:
    virtual ~ScriptMessageHandler() = default;
    virtual void didReceiveScriptMessage(const ScriptMessage&) = 0;
};

// Made before the web view; the view keeps to it for its whole life.
struct WebViewConfiguration {
    bool persistentDataStore = false;  // cookies and site data outlive the process
    // Where they are kept on disk: the data and the caches. Empty: in memory, for this run only.
    std::string dataFolder;
    std::string cacheFolder;
    bool elementFullscreenEnabled = false;
    std::vector<std::string> scriptMessageHandlerNames;
    ScriptMessageHandler* scriptMessageHandler = nullptr;
    // Pages of these addresses' origins may show notifications without a question; every other
    // page's request is refused. Nothing is kept between runs.
    std::vector<std::string> notificationOrigins;
    // Text fields mark misspelled words, in the languages setSpellCheckingLanguages names.
    bool checksSpelling = false;
    // The page's timers keep their rate while the view is out of sight (hidden, minimized): the
    // engine would otherwise slow them down there.
    bool timersRunOutOfSight = false;
    // Real-time connections (RTCPeerConnection) where the engine is built with them; an engine
    // built without them leaves them absent either way, as a page can tell.
    bool webRtcEnabled = false;
};

class WebView {
  public:
    virtual ~WebView() = default;
    virtual void setCustomUserAgent(const std::string& userAgent) = 0;
    virtual void setNavigationDelegate(NavigationDelegate* delegate) = 0;
    virtual void setUIDelegate(UIDelegate* delegate) = 0;
    virtual void setAllowsBackForwardNavigationGestures(bool allow) = 0;
    virtual Rect bounds() const = 0;
    // Lays a transparent overlay over the page, sized as `autoresizing` says when the view is.
    virtual void addSubview(Overlay& overlay, Rect frame, Autoresizing autoresizing) = 0;
    virtual void loadRequest(const UrlRequest& request) = 0;
    // Loads the request the action carries unchanged (a form's POST stays a POST with its body);
    // an action without one loads its URL.
    virtual void loadActionRequest(const NavigationAction& action) = 0;
    virtual void reload() = 0;
    virtual bool canGoBack() const = 0;
    virtual void goBack() = 0;
    // Runs a script in the page. `done` (may be empty) gets the result when it is a string, and
    // nothing for any other result or an error.
    virtual void evaluateJavaScript(const std::string& script,
                                    std::function<void(std::optional<std::string>)> done) = 0;
    // Shows the app's own page in place of the web page (replacing one shown before), or the web
    // page again. The web view keeps its page, history and overlay underneath.
    virtual void showPageNotice(const PageNotice& notice) = 0;
    virtual void hidePageNotice() = 0;
    // Ends the page's web content process at once (one that hangs, too), without a report to the
    // navigation delegate; the next load starts a new one.
    virtual void terminateWebProcess() = 0;
    // Draws the page `level` times as large as it asks (1: as it asks), text and pictures alike;
    // the page lays itself out in the smaller or larger view it then has. Kept across loads.
    virtual void setZoomLevel(double level) = 0;
    // The dictionaries text fields check spelling with (platform::Platform::spellingDictionaries
    // names them); none: spelling is not checked.
    virtual void setSpellCheckingLanguages(const std::vector<std::string>& dictionaries) = 0;
    // Decides again, through the UI delegate, about every request for credentials kept waiting;
    // answers whether there was one.
    virtual bool resumeAuthentication() = 0;
};

}  // namespace quovan::platform
