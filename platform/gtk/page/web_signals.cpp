#include "platform/gtk/page/web_signals.h"

#include <memory>
#include <utility>

#include "base/start_timeline.h"
#include "base/url.h"
#include "platform/gtk/app/media_question.h"
#include "platform/gtk/page/sandbox.h"
#include "platform/gtk/rules/load_errors.h"
#include "platform/gtk/rules/media_capture.h"
#include "platform/gtk/webext/sender_channel.h"

namespace quovan::gtk {

namespace {

platform::NavigationType navigationTypeOf(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return platform::NavigationType::linkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            return platform::NavigationType::formSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return platform::NavigationType::backForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return platform::NavigationType::reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return platform::NavigationType::formResubmitted;
        default:
            return platform::NavigationType::other;
    }
}

platform::NavigationAction actionOf(WebKitNavigationAction* native, bool newWindow) {
    platform::NavigationAction action;
    if (WebKitURIRequest* request = webkit_navigation_action_get_request(native)) {
        if (const char* uri = webkit_uri_request_get_uri(request); uri != nullptr && *uri) {
            action.url = uri;
        }
        action.request = std::make_shared<NativeActionRequest>(request);
    }
    action.navigationType = navigationTypeOf(webkit_navigation_action_get_navigation_type(native));
    // WebKitGTK does not say which frame navigates. Until a link note says otherwise it counts as
    // the main frame: the stricter answer, and only a link's target matters to the decisions.
    if (!newWindow) action.targetFrame = platform::FrameInfo{true, std::nullopt};
    return action;
}

std::optional<std::string> hostOf(const char* uri) {
    if (uri == nullptr) return std::nullopt;
    const auto url = parseUrl(uri);
    return url ? url->host : std::nullopt;
}

}  // namespace

GtkWindow* windowOf(WebKitWebView* view) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    return gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

std::optional<platform::ScriptMessage> scriptMessageOf(GVariant* parameters) {
    if (parameters == nullptr ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE(webext::kScriptMessageFormat))) {
        return std::nullopt;
    }
    const gchar* name = nullptr;
    gboolean isMainFrame = FALSE;
    const gchar* frameUri = nullptr;
    const gchar* body = nullptr;
    g_variant_get(parameters, "(&sb&s&s)", &name, &isMainFrame, &frameUri, &body);
    platform::ScriptMessage message;
    message.name = name;
    message.frame = platform::FrameInfo{isMainFrame != FALSE, hostOf(frameUri)};
    message.body = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (message.body.is_discarded()) message.body = nullptr;
    return message;
}

WebSignals::WebSignals(WebKitWebView* view, WebKitWebContext* context,
                       const platform::WebViewConfiguration& configuration)
    : view_(view),
      messages_(configuration.scriptMessageHandler),
      messageNames_(configuration.scriptMessageHandlerNames),
      notificationOrigins_(configuration.notificationOrigins),
      notifications_([this](const platform::Activation& activation) {
          if (ui_ != nullptr) ui_->notificationActivated(activation);
      }) {
    connections_.emplace_back(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    connections_.emplace_back(view, "load-changed", G_CALLBACK(onLoadChanged), this);
    connections_.emplace_back(view, "load-failed", G_CALLBACK(onLoadFailed), this);
    connections_.emplace_back(view, "load-failed-with-tls-errors",
                              G_CALLBACK(onLoadFailedWithTlsErrors), this);
    connections_.emplace_back(view, "create", G_CALLBACK(onCreate), this);
    connections_.emplace_back(view, "script-dialog", G_CALLBACK(onScriptDialog), this);
    connections_.emplace_back(view, "run-file-chooser", G_CALLBACK(onFileChooser), this);
    connections_.emplace_back(view, "permission-request", G_CALLBACK(onPermission), this);
    connections_.emplace_back(view, "query-permission-state", G_CALLBACK(onQueryPermissionState),
                              this);
    connections_.emplace_back(view, "user-message-received", G_CALLBACK(onUserMessage), this);
    connections_.emplace_back(context, "download-started", G_CALLBACK(onDownloadStarted), this);
    connections_.emplace_back(view, "show-notification", G_CALLBACK(onShowNotification), this);
    connections_.emplace_back(context, "initialize-notification-permissions",
                              G_CALLBACK(onInitializeNotificationPermissions), this);
    // Without a handler of ours WebKit shows a dialog of its own inside the page, which offers
    // to keep the password on disk.
    connections_.emplace_back(view, "authenticate", G_CALLBACK(onAuthenticate), this);
    // The page's messages come through the web-process extension, which knows the sending
    // frame; WebKit's own message handlers are not registered, since their signal cannot say
    // who sent a message. The web process starts after this, at the first load.
    connections_.emplace_back(context, "initialize-web-extensions",
                              G_CALLBACK(onInitializeExtensions), this);
}

void WebSignals::onInitializeExtensions(WebKitWebContext* context, gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    const std::string folder = extensionFolder();
    if (folder.empty()) return;
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    std::vector<const gchar*> names;
    for (const auto& name : signals->messageNames_) names.push_back(name.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, g_variant_new_strv(names.data(), gssize(names.size())));
}

gboolean WebSignals::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    if (signals->navigation_ == nullptr) return FALSE;  // WebKit's own default
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        platform::NavigationResponse value;
        value.canShowMimeType = webkit_response_policy_decision_is_mime_type_supported(response);
        if (signals->navigation_->decidePolicyForNavigationResponse(value) ==
            platform::NavigationResponsePolicy::download) {
            webkit_policy_decision_download(decision);
        } else {
            webkit_policy_decision_use(decision);
        }
        return TRUE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* native =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    auto action = actionOf(native, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
    if (action.navigationType == platform::NavigationType::linkActivated) {
        // The note of the activation that started this navigation arrived before it. One of
        // another address belongs to an activation that started none: the truth is unknown.
        const auto note = std::exchange(signals->linkNote_, std::nullopt);
        if (note && action.url && note->url == *action.url) {
            if (action.targetFrame) action.targetFrame->isMainFrame = note->targetIsMainFrame;
            action.shouldPerformDownload = note->download;
        }
    }
    switch (signals->navigation_->decidePolicyForNavigationAction(action)) {
        case platform::NavigationActionPolicy::allow:
            webkit_policy_decision_use(decision);
            break;
        case platform::NavigationActionPolicy::download:
            webkit_policy_decision_download(decision);
            break;
        case platform::NavigationActionPolicy::cancel:
            webkit_policy_decision_ignore(decision);
            break;
    }
    return TRUE;
}

void WebSignals::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    if (event == WEBKIT_LOAD_STARTED) {
        signals->pageGone_ = false;
        signals->redirects_ = 0;
    } else if (event == WEBKIT_LOAD_REDIRECTED) {
        ++signals->redirects_;
    }
    static const char* const kEvents[] = {"page load started", "page load redirected",
                                          "page committed", "page load finished"};
    if (event >= 0 && event < 4) timeline::mark(kEvents[event]);
    if (event != WEBKIT_LOAD_COMMITTED) return;
    signals->committedHost_ = hostOf(webkit_web_view_get_uri(view));
    if (signals->navigation_ != nullptr) signals->navigation_->didCommitNavigation();
}

// The ends the app did not ask for; one it asked for (WEBKIT_WEB_PROCESS_TERMINATED_BY_API) is
// its own doing and never reported.
void WebSignals::processTerminated(WebKitWebProcessTerminationReason reason) {
    pageGone_ = true;
    if (navigation_ == nullptr) return;
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            navigation_->webContentProcessDidTerminate(
                platform::WebContentProcessTermination::crashed);
            break;
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            navigation_->webContentProcessDidTerminate(
                platform::WebContentProcessTermination::exceededMemoryLimit);
            break;
        default:
            break;
    }
}

// Only the main frame's loads come here. When the app shows its own notice, WebKit's error page
// (a load of its own, which would commit and hide the notice) is not shown.
gboolean WebSignals::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error,
                                  gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    const auto note = std::exchange(signals->certificateNote_, std::nullopt);
    if (signals->navigation_ == nullptr || error == nullptr) return FALSE;
    platform::LoadFailure failure;
    failure.url = failingUri != nullptr ? failingUri : "";
    const char* domain = g_quark_to_string(error->domain);
    failure.error = loadErrorFor(domain != nullptr ? domain : "", error->code, signals->redirects_);
    if (failure.error == platform::LoadError::badCertificate && note && note->url == failure.url) {
        failure.certificate = note->fault;
    }
    return signals->navigation_->didFailNavigation(failure) ? TRUE : FALSE;
}

// The main frame's certificate did not verify. Only noted: answering FALSE lets WebKit go on to
// load-failed, the one way a failure reaches the core. Nothing here ever lets the certificate
// through.
gboolean WebSignals::onLoadFailedWithTlsErrors(WebKitWebView*, gchar* failingUri,
                                               GTlsCertificate* certificate,
                                               GTlsCertificateFlags errors, gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    bool selfSigned = false;
    if (certificate != nullptr) {
        gchar* subject = g_tls_certificate_get_subject_name(certificate);
        gchar* issuer = g_tls_certificate_get_issuer_name(certificate);
        selfSigned = subject != nullptr && issuer != nullptr && g_strcmp0(subject, issuer) == 0;
        g_free(subject);
        g_free(issuer);
    }
    signals->certificateNote_ = CertificateNote{failingUri != nullptr ? failingUri : "",
                                                certificateFaultFor(unsigned(errors), selfSigned)};
    return FALSE;
}

void WebSignals::responsivenessChanged(bool responsive) {
    if (navigation_ != nullptr) navigation_->webContentProcessResponsivenessChanged(responsive);
}

// Never a second view: the delegate may load the request in the one there is.
GtkWidget* WebSignals::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    if (signals->ui_ != nullptr) signals->ui_->createWebView(actionOf(action, true));
    return nullptr;
}

gboolean WebSignals::onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    if (g_strcmp0(webkit_user_message_get_name(message), webext::kLinkNote) == 0) {
        GVariant* parameters = webkit_user_message_get_parameters(message);
        if (parameters != nullptr &&
            g_variant_is_of_type(parameters, G_VARIANT_TYPE(webext::kLinkNoteFormat))) {
            const gchar* url = nullptr;
            gboolean targetIsMainFrame = TRUE;
            gboolean download = FALSE;
            g_variant_get(parameters, "(&sbb)", &url, &targetIsMainFrame, &download);
            signals->linkNote_ = LinkNote{url, targetIsMainFrame != FALSE, download != FALSE};
        }
        return TRUE;
    }
    if (g_strcmp0(webkit_user_message_get_name(message), webext::kScriptMessage) != 0) {
        return FALSE;
    }
    auto script = scriptMessageOf(webkit_user_message_get_parameters(message));
    if (!script || signals->messages_ == nullptr) return TRUE;
    for (const auto& name : signals->messageNames_) {
        if (name == script->name) {
            signals->messages_->didReceiveScriptMessage(*script);
            break;
        }
    }
    return TRUE;
}

// Alerts and confirmations go to the delegate; a text prompt keeps WebKit's own dialog.
gboolean WebSignals::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    if (signals->ui_ == nullptr) return FALSE;
    // Whichever shows it, the page now waits on the user and answers nothing else meanwhile.
    signals->ui_->pageWaitsOnDialog();
    const std::string message = webkit_script_dialog_get_message(dialog);
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            webkit_script_dialog_ref(dialog);
            signals->ui_->runJavaScriptAlert(message, [dialog] {
                webkit_script_dialog_close(dialog);
                webkit_script_dialog_unref(dialog);
            });
            return TRUE;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_ref(dialog);
            signals->ui_->runJavaScriptConfirm(message, [dialog](bool confirmed) {
                webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
                webkit_script_dialog_close(dialog);
                webkit_script_dialog_unref(dialog);
            });
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean WebSignals::onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                   gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    if (signals->ui_ == nullptr) return FALSE;
    platform::OpenPanelParameters parameters;
    parameters.allowsMultipleSelection = webkit_file_chooser_request_get_select_multiple(request);
    // WebKitGTK does not tell a folder input apart: folders are never asked for.
    parameters.allowsDirectories = false;
    g_object_ref(request);
    signals->ui_->runOpenPanel(parameters, [request](std::optional<std::vector<std::string>> urls) {
        std::vector<std::string> paths;
        if (urls) {
            for (const auto& url : *urls) {
                if (gchar* path = g_filename_from_uri(url.c_str(), nullptr, nullptr)) {
                    paths.emplace_back(path);
                    g_free(path);
                }
            }
        }
        if (paths.empty()) {
            webkit_file_chooser_request_cancel(request);
        } else {
            std::vector<const gchar*> list;
            for (const auto& p : paths) list.push_back(p.c_str());
            list.push_back(nullptr);
            webkit_file_chooser_request_select_files(request, list.data());
        }
        g_object_unref(request);
    });
    return TRUE;
}

gboolean WebSignals::onPermission(WebKitWebView* view, WebKitPermissionRequest* request,
                                  gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    // The origins that may notify were given to WebKit at start, and the web-process extension
    // answers their pages' questions from that: only an origin without permission asks here, a
    // page of another host or a frame of that page's origin (WebKit itself refuses a frame whose
    // origin is not the page's). WebKit does not name the asking origin, and the page on screen
    // may have changed since it asked: every question is refused.
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    if (signals->ui_ == nullptr) return FALSE;  // WebKit's default answer
    std::optional<platform::MediaCaptureType> type;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        type = captureTypeOfRequest(webkit_user_media_permission_is_for_audio_device(media),
                                    webkit_user_media_permission_is_for_video_device(media),
                                    webkit_user_media_permission_is_for_display_device(media));
    } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
        type = platform::MediaCaptureType::deviceInfo;
    }
    if (!type) return FALSE;  // not about capture: WebKit's default answer
    // WebKitGTK does not name the requesting origin. A frame can capture only when the page
    // delegates it, so the host of the page showing answers for it: the committed one, not the
    // view's address, which turns to a new load's at once.
    const auto host = signals->committedHost_;
    switch (signals->ui_->requestMediaCapturePermission(platform::FrameInfo{true, host}, *type)) {
        case platform::PermissionDecision::grant:
            webkit_permission_request_allow(request);
            return TRUE;
        case platform::PermissionDecision::deny:
            webkit_permission_request_deny(request);
            return TRUE;
        case platform::PermissionDecision::prompt:
            break;
    }
    g_object_ref(request);
    const std::string question =
        signals->ui_->mediaCaptureQuestion(platform::FrameInfo{true, host}, *type);
    askMediaPermission(windowOf(view), question, [request](bool allowed) {
        if (allowed) {
            webkit_permission_request_allow(request);
        } else {
            webkit_permission_request_deny(request);
        }
        g_object_unref(request);
    });
    return TRUE;
}

// WebKit asks before each capture and each look at the devices, and for the page's
// navigator.permissions.query, naming the top page's origin. It is told what a request would get:
// a frame of another origin reads it only where the page delegated the capture to it (WebKit
// answers "denied" elsewhere itself), and a delegated frame's request is decided by the page's
// host too.
gboolean WebSignals::onQueryPermissionState(WebKitWebView*, WebKitPermissionStateQuery* query,
                                            gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    const auto type = captureTypeOfQuery(webkit_permission_state_query_get_name(query));
    if (signals->ui_ == nullptr || !type) return FALSE;  // WebKit's own answer
    std::optional<std::string> host;
    if (const char* origin = webkit_security_origin_get_host(
            webkit_permission_state_query_get_security_origin(query))) {
        host = origin;
    }
    WebKitPermissionState state = WEBKIT_PERMISSION_STATE_PROMPT;
    switch (signals->ui_->requestMediaCapturePermission(platform::FrameInfo{true, host}, *type)) {
        case platform::PermissionDecision::grant:
            state = WEBKIT_PERMISSION_STATE_GRANTED;
            break;
        case platform::PermissionDecision::deny:
            state = WEBKIT_PERMISSION_STATE_DENIED;
            break;
        case platform::PermissionDecision::prompt:
            break;
    }
    webkit_permission_state_query_finish(query, state);
    return TRUE;
}

gboolean WebSignals::onShowNotification(WebKitWebView*, WebKitNotification* notification,
                                        gpointer self) {
    static_cast<WebSignals*>(self)->notifications_.show(notification);
    return TRUE;  // shown by us, not by WebKit's default
}

// Asked once, before any page may notify. Permission goes by origin (scheme, host and port), so
// a frame of another host inside the hub's page is refused too.
void WebSignals::onInitializeNotificationPermissions(WebKitWebContext* context, gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    GList* allowed = nullptr;
    for (const auto& url : signals->notificationOrigins_) {
        allowed = g_list_prepend(allowed, webkit_security_origin_new_for_uri(url.c_str()));
    }
    webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
    g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

void WebSignals::onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    if (webkit_download_get_web_view(download) != signals->view_) return;
    struct Tracking {
        WebSignals* signals;
        std::string destination;
    };
    auto* tracking = new Tracking{signals, {}};
    g_object_set_data_full(G_OBJECT(download), "quovan-download", tracking,
                           [](gpointer data) { delete static_cast<Tracking*>(data); });
    g_signal_connect(
        download, "decide-destination",
        G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer data) -> gboolean {
            auto* t = static_cast<Tracking*>(data);
            auto* delegate = t->signals->navigation_;
            auto destination = delegate
                                   ? delegate->decideDownloadDestination(suggested ? suggested : "")
                                   : std::nullopt;
            if (!destination) {
                webkit_download_cancel(d);
                return TRUE;
            }
            t->destination = *destination;
            // The core made the file, empty and exclusively, to hold the name:
            // WebKit writes over that placeholder of ours and nothing else.
            webkit_download_set_allow_overwrite(d, TRUE);
            webkit_download_set_destination(d, destination->c_str());
            return TRUE;
        }),
        tracking);
    g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer data) {
                         auto* t = static_cast<Tracking*>(data);
                         if (t->signals->navigation_ && !t->destination.empty()) {
                             t->signals->navigation_->downloadDidEnd(t->destination, false);
                             t->destination.clear();  // "finished" follows "failed"
                         }
                     }),
                     tracking);
    g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                         auto* t = static_cast<Tracking*>(data);
                         if (t->signals->navigation_ && !t->destination.empty()) {
                             t->signals->navigation_->downloadDidEnd(t->destination, true);
                         }
                     }),
                     tracking);
}

}  // namespace quovan::gtk
