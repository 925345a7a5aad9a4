/*
 * Turns the signals of one WebKitGTK web view into calls on the platform's navigation, UI and
 * script message delegates. The constructor connects the handlers with the object itself as user
 * data, so each static handler starts by casting that pointer back. A navigation asks the delegate
 * for a policy first and is reported again once it commits, while script messages are converted to
 * JSON before they are passed on. Downloads are announced by the context rather than the view, and
 * carry a small record of their own from one signal to the next. Delegates may be null, and are
 * looked up afresh whenever a signal arrives.
 */
#include "platform/gtk/gtk_web_signals.h"

#include <memory>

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
        // Also takes in any value WebKit may add to its enum.
        default:
            return platform::NavigationType::other;
    }
}

// A missing request or an empty URI leaves the action's url at its default. A clicked link that
// asks for a new window comes out as linkActivated with no targetFrame; the same link opening in
// place gets a targetFrame.
platform::NavigationAction actionOf(WebKitNavigationAction* native, bool newWindow) {
    platform::NavigationAction action;
    if (WebKitURIRequest* request = webkit_navigation_action_get_request(native)) {
        if (const char* uri = webkit_uri_request_get_uri(request); uri != nullptr && *uri) {
            action.url = uri;
        }
    }
    action.navigationType = navigationTypeOf(webkit_navigation_action_get_navigation_type(native));
    // WebKitGTK does not say which frame a navigation targets; a new window has none.
    if (!newWindow) action.targetFrame = platform::FrameInfo{true, std::nullopt};
    return action;
}

}  // namespace

// Goes through JSON text: a page value {a: 1} is serialised by JavaScriptCore and parsed again
// here. Null, undefined, anything that has no JSON form and text that does not parse all come back
// as JSON null, so callers need no error path.
nlohmann::json jsonOfPageValue(JSCValue* value) {
    if (value == nullptr || jsc_value_is_undefined(value)) return nullptr;
    char* text = jsc_value_to_json(value, 0);
    if (text == nullptr) return nullptr;
    // Parsing reports failure by a discarded value instead of throwing, since this runs inside a
    // GLib callback and an exception must not unwind through C frames.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    g_free(text);
    return json.is_discarded() ? nlohmann::json() : json;
}

WebSignals::WebSignals(WebKitWebView* view, WebKitUserContentManager* contentManager,
                       WebKitWebContext* context, const std::vector<std::string>& messageNames,
                       platform::ScriptMessageHandler* messageHandler)
    : view_(view),
      contentManager_(contentManager),
      messages_(messageHandler),
      messageNames_(messageNames) {
    connections_.emplace_back(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    connections_.emplace_back(view, "load-changed", G_CALLBACK(onLoadChanged), this);
    connections_.emplace_back(view, "create", G_CALLBACK(onCreate), this);
    connections_.emplace_back(context, "download-started", G_CALLBACK(onDownloadStarted), this);
    // Connect before registering, so that no message slips through in between.
    for (const auto& name : messageNames_) {
        // The detail after "::" limits the connection to one handler name: for "ping" it is
        // "script-message-received::ping".
        const std::string signal = "script-message-received::" + name;
        connections_.emplace_back(contentManager, signal.c_str(), G_CALLBACK(onScriptMessage),
                                  this);
        webkit_user_content_manager_register_script_message_handler(contentManager, name.c_str());
    }
}

WebSignals::~WebSignals() {
    // Undoes the constructor's registrations, so the content manager must still be alive at this
    // point.
    for (const auto& name : messageNames_) {
        webkit_user_content_manager_unregister_script_message_handler(contentManager_,
                                                                      name.c_str());
    }
}

gboolean WebSignals::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    if (signals->navigation_ == nullptr) return FALSE;  // WebKit's own default
    // Here the headers have arrived and the question is whether to show the content or save it.
    // Any answer other than download shows it.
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
    // The two remaining decision types, a navigation and a new window, both carry a navigation
    // policy decision, which makes this cast valid.
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    const auto action =
        actionOf(webkit_navigation_policy_decision_get_navigation_action(navigation),
                 type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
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
    // TRUE tells WebKit that the decision has been dealt with, so a case added to the switch must
    // also use, ignore or download it.
    return TRUE;
}

void WebSignals::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    // Only the commit is passed on, the moment the new page replaces the old one; start, redirect
    // and finish are dropped.
    if (event == WEBKIT_LOAD_COMMITTED && signals->navigation_ != nullptr) {
        signals->navigation_->didCommitNavigation();
    }
}

// Never a second view: the delegate may load the request in the one there is.
GtkWidget* WebSignals::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    if (signals->ui_ != nullptr) signals->ui_->createWebView(actionOf(action, true));
    return nullptr;
}

void WebSignals::onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                 gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    if (signals->messages_ == nullptr || result == nullptr) return;
    // The value is borrowed from the result, so it is not unreferenced here.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    platform::ScriptMessage message;
    // The signal's detail is the handler name; only registered names are connected, and each
    // connection carries one name, so recover it from the signal being emitted.
    const GSignalInvocationHint* hint = g_signal_get_invocation_hint(signals->contentManager_);
    // The hint exists only while the signal is being emitted, so the name has to be read inside
    // this handler.
    message.name = hint != nullptr ? g_quark_to_string(hint->detail) : "";
    // The sending frame cannot be told from this signal: it stays unknown.
    message.body = jsonOfPageValue(value);
    signals->messages_->didReceiveScriptMessage(message);
}

void WebSignals::onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    // The context announces the downloads of all its views; those of another view are left alone.
    if (webkit_download_get_web_view(download) != signals->view_) return;
    // Shared by the three handlers below. An empty destination means there is nothing to report,
    // either because no place was chosen or because the end was already told.
    struct Tracking {
        WebSignals* signals;
        std::string destination;
    };
    auto* tracking = new Tracking{signals, {}};
    // The download owns the record and deletes it when it is itself finalised, so the handlers
    // must not free it.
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
            // No delegate or no answer cancels the download. The destination is still empty then,
            // so the "failed" and "finished" that follow report nothing.
            if (!destination) {
                webkit_download_cancel(d);
                return TRUE;
            }
            t->destination = *destination;
            gchar* uri = g_filename_to_uri(destination->c_str(), nullptr, nullptr);
            if (uri != nullptr) {
                // A file already at that place makes the download fail instead of being replaced.
                webkit_download_set_allow_overwrite(d, FALSE);
                webkit_download_set_destination(d, uri);
                g_free(uri);
            }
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
                         // A destination still set here means "failed" did not come first, so this
                         // is a success. After a failure it has been cleared, and the delegate
                         // hears of the end once, with false.
                         if (t->signals->navigation_ && !t->destination.empty()) {
                             t->signals->navigation_->downloadDidEnd(t->destination, true);
                         }
                     }),
                     tracking);
}

}  // namespace quovan::gtk
