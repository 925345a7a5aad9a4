#pragma once
// Turns WebKit's signals about navigations, responses, new windows, downloads, dialogs,
// permissions, notifications, the web process's end and page messages into the plain values and
// calls of the core's delegates. Page messages come through the web-process extension (webext/),
// which knows their sender; the content manager is left without message handlers of WebKit's own.
// The process's end and responsiveness come through the web view (gtk_web_view.cpp), which orders
// them with the keys the page holds. The requests for credentials live in web_sign_ins.cpp.

#include <webkit2/webkit2.h>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/app/password_question.h"
#include "platform/gtk/bus/desktop_notifications.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/web.h"

namespace quovan::gtk {

// WebKit's request behind a navigation action, kept whole (method, body, headers) so that the web
// view can load it as it is.
struct NativeActionRequest final : platform::ActionRequest {
    explicit NativeActionRequest(WebKitURIRequest* request)
        : request(GObjectPtr<WebKitURIRequest>::retain(request)) {}
    GObjectPtr<WebKitURIRequest> request;
};

class WebSignals {
  public:
    WebSignals(WebKitWebView* view, WebKitWebContext* context,
               const platform::WebViewConfiguration& configuration);
    ~WebSignals();
    WebSignals(const WebSignals&) = delete;
    WebSignals& operator=(const WebSignals&) = delete;

    void setNavigationDelegate(platform::NavigationDelegate* delegate) { navigation_ = delegate; }
    void setUIDelegate(platform::UIDelegate* delegate) { ui_ = delegate; }
    platform::UIDelegate* uiDelegate() const { return ui_; }
    // The page's process ended and no load has started since.
    bool pageGone() const { return pageGone_; }
    // What WebKit says of the page's process, passed on by the web view, which orders them with
    // the keys the page holds.
    void processTerminated(WebKitWebProcessTerminationReason reason);
    void responsivenessChanged(bool responsive);
    // Decides again about every request for credentials that waits for the user; answers
    // whether there was one.
    bool resumeSignIns();

  private:
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error,
                                 gpointer self);
    static gboolean onLoadFailedWithTlsErrors(WebKitWebView*, gchar* failingUri,
                                              GTlsCertificate* certificate,
                                              GTlsCertificateFlags errors, gpointer self);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
    static void onInitializeExtensions(WebKitWebContext* context, gpointer self);
    static gboolean onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self);
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static gboolean onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);
    static gboolean onPermission(WebKitWebView* view, WebKitPermissionRequest* request,
                                 gpointer self);
    static gboolean onQueryPermissionState(WebKitWebView*, WebKitPermissionStateQuery* query,
                                           gpointer self);
    static void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self);
    static gboolean onShowNotification(WebKitWebView*, WebKitNotification* notification,
                                       gpointer self);
    static void onInitializeNotificationPermissions(WebKitWebContext* context, gpointer self);
    static gboolean onAuthenticate(WebKitWebView* view, WebKitAuthenticationRequest* request,
                                   gpointer self);

    // A request for credentials, while the user is asked or it waits for the user.
    struct SignIn {
        WebSignals* owner = nullptr;
        WebKitWebView* view = nullptr;
        GObjectPtr<WebKitAuthenticationRequest> request;
        platform::AuthenticationChallenge challenge;
        platform::CredentialPersistence persistence = platform::CredentialPersistence::none;
        PasswordQuestion* question = nullptr;  // while asked; it deletes itself as it ends
        SignalConnection withdrawn;            // WebKit gave the request up
    };
    void carryOut(SignIn* signIn, const platform::AuthenticationDecision& decision);
    void signInAnswered(SignIn* signIn, const char* userName, const char* password);
    void forget(SignIn* signIn);

    // The last link activation the web-process extension told, in any frame: the frame its
    // target names and whether it asks to be downloaded. Each activation replaces the one before,
    // and the next link-activated navigation takes it, whatever its URL.
    struct LinkNote {
        std::string url;
        bool targetIsMainFrame = true;
        bool download = false;
    };
    std::optional<LinkNote> linkNote_;
    // Why the main frame's certificate was refused, told just before the load's failure; the
    // failure of that address takes it.
    struct CertificateNote {
        std::string url;
        platform::CertificateFault fault;
    };
    std::optional<CertificateNote> certificateNote_;
    // The redirections the main frame's load under way has followed.
    int redirects_ = 0;
    // The host of the page on screen, from its commit on.
    std::optional<std::string> committedHost_;
    bool pageGone_ = false;
    WebKitWebView* view_;
    platform::NavigationDelegate* navigation_ = nullptr;
    platform::UIDelegate* ui_ = nullptr;
    platform::ScriptMessageHandler* messages_ = nullptr;
    std::vector<std::string> messageNames_;
    std::vector<std::string> notificationOrigins_;
    DesktopNotifications notifications_;
    std::list<std::unique_ptr<SignIn>> signIns_;
    std::vector<SignalConnection> connections_;
};

// The window the view is in, for the questions modal to it; none while it is in none.
GtkWindow* windowOf(WebKitWebView* view);

// A page message as the web-process extension reports it, with its sender; nothing when the
// parameters are not of the extension's form.
std::optional<platform::ScriptMessage> scriptMessageOf(GVariant* parameters);

}  // namespace quovan::gtk
