#include "platform/gtk/page/gtk_web_view.h"

#include <cmath>
#include <cstdlib>

#include "base/start_timeline.h"
#include "platform/gtk/page/sandbox.h"
#include "platform/gtk/page/web_signals.h"
#include "platform/gtk/webext/sender_channel.h"
#include "platform/gtk/window/gtk_window.h"
#include "platform/gtk/window/page_keys.h"

namespace quovan::gtk {

namespace {

// A certificate that does not verify fails its load, and nothing ever lets one through: the app
// makes no exception for a host (webkit_web_context_allow_tls_certificate_for_host), since
// whoever stands between the app and the hub would get the session. WebKit's default already;
// said here so that it stays so.
void refuseBadCertificates(WebKitWebsiteDataManager* manager) {
    webkit_website_data_manager_set_tls_errors_policy(manager, WEBKIT_TLS_ERRORS_POLICY_FAIL);
}

GObjectPtr<WebKitWebsiteDataManager> makeDataManager(bool persistent,
                                                     const WebDataFolders& folders) {
    if (!persistent || folders.data.empty() || folders.cache.empty()) {
        GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new_ephemeral());
        refuseBadCertificates(manager.get());
        return manager;
    }
    GObjectPtr<WebKitWebsiteDataManager> manager(
        webkit_website_data_manager_new("base-data-directory", folders.data.c_str(),
                                        "base-cache-directory", folders.cache.c_str(), nullptr));
    refuseBadCertificates(manager.get());
    // WebKitGTK keeps cookies in memory unless told where to store them.
    gchar* cookies = g_build_filename(folders.data.c_str(), "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookies,
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_free(cookies);
    return manager;
}

// Switches one of the engine's features by its name; one this WebKit does not know is left alone.
void setFeature(WebKitSettings* settings, const char* identifier, bool enabled) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0) {
            webkit_settings_set_feature_enabled(settings, feature, enabled);
        }
    }
    webkit_feature_list_unref(features);
}

}  // namespace

GtkWebViewImpl::GtkWebViewImpl(const platform::WebViewConfiguration& configuration,
                               const WebDataFolders& folders, WebEngineChoices choices) {
    auto manager = makeDataManager(configuration.persistentDataStore, folders);
    context_ = GObjectPtr<WebKitWebContext>(
        webkit_web_context_new_with_website_data_manager(manager.get()));
    // Before the web view: making one starts the network process, after which the sandbox can no
    // longer be switched on.
    confineWebProcesses(context_.get());
    contentManager_ = GObjectPtr<WebKitUserContentManager>(webkit_user_content_manager_new());
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_enable_fullscreen(settings.get(), configuration.elementFullscreenEnabled);
    if (choices.softwareRendering) {
        webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    if (choices.mockCaptureDevices)
        webkit_settings_set_enable_mock_capture_devices(settings.get(), TRUE);
    webkit_settings_set_enable_webrtc(settings.get(), configuration.webRtcEnabled);
    // A hidden or minimized view counts as a hidden page, whose timers WebKit aligns to longer
    // intervals (measured on 2.50: a 1-second timer fired 0.69 times a second while minimized).
    // CSS animations there stay suspended: nobody sees them.
    if (configuration.timersRunOutOfSight) {
        setFeature(settings.get(), "HiddenPageDOMTimerThrottling", false);
    }
    view_ = GObjectPtr<WebKitWebView>::sink(WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                     contentManager_.get(), "settings", settings.get(), nullptr)));
    keys_ = std::make_unique<PageKeys>(view_.get());
    signals_ = std::make_unique<WebSignals>(view_.get(), context_.get(), configuration);
    processEnded_ = SignalConnection(view_.get(), "web-process-terminated",
                                     G_CALLBACK(onProcessTerminated), this);
    responsive_ = SignalConnection(view_.get(), "notify::is-web-process-responsive",
                                   G_CALLBACK(onResponsiveness), this);
    // A stack rather than a layer over the page: the notice takes the focus from a page that may
    // hang, so the window's shortcuts reach the app, and the page's process paints nothing under
    // it; the stack gives the focus back to the page when the notice goes. No transition: the
    // notice is there at once.
    stack_ = GObjectPtr<GtkWidget>::sink(gtk_stack_new());
    gtk_stack_set_transition_type(GTK_STACK(stack_.get()), GTK_STACK_TRANSITION_TYPE_NONE);
    gtk_stack_add_named(GTK_STACK(stack_.get()), widget(), "page");
    gtk_stack_add_named(GTK_STACK(stack_.get()), notice_.widget(), "notice");
    gtk_widget_show(widget());
    gtk_stack_set_visible_child(GTK_STACK(stack_.get()), widget());
    // Connected before WebKit's own handler runs, so that a claimed press never reaches the page.
    pressed_ = SignalConnection(view_.get(), "button-press-event", G_CALLBACK(onButtonPress), this);
    allocated_ = SignalConnection(view_.get(), "size-allocate", G_CALLBACK(onSizeAllocate), this);
    // Ahead of WebKit's own handler, which would scroll the page.
    scrolled_ = SignalConnection(view_.get(), "scroll-event", G_CALLBACK(onScroll), this);
    if (configuration.checksSpelling) {
        spellingPending_ = true;
        firstKey_ = SignalConnection(view_.get(), "key-press-event", G_CALLBACK(onKeyPress), this);
    }
}

GtkWebViewImpl::~GtkWebViewImpl() {
    if (window_ != nullptr) window_->forgetContent(this);
    processEnded_.disconnect();
    responsive_.disconnect();
    pressed_.disconnect();
    allocated_.disconnect();
    scrolled_.disconnect();
    firstKey_.disconnect();
    keys_.reset();
    signals_.reset();
}

void GtkWebViewImpl::setCustomUserAgent(const std::string& userAgent) {
    webkit_settings_set_user_agent(webkit_web_view_get_settings(native()), userAgent.c_str());
}

void GtkWebViewImpl::setNavigationDelegate(platform::NavigationDelegate* delegate) {
    signals_->setNavigationDelegate(delegate);
}

void GtkWebViewImpl::setUIDelegate(platform::UIDelegate* delegate) {
    signals_->setUIDelegate(delegate);
}

void GtkWebViewImpl::setAllowsBackForwardNavigationGestures(bool allow) {
    webkit_settings_set_enable_back_forward_navigation_gestures(
        webkit_web_view_get_settings(native()), allow);
}

platform::Rect GtkWebViewImpl::bounds() const {
    return {0, 0, double(gtk_widget_get_allocated_width(widget())),
            double(gtk_widget_get_allocated_height(widget()))};
}

void GtkWebViewImpl::addSubview(platform::Overlay& overlay, platform::Rect frame,
                                platform::Autoresizing autoresizing) {
    overlay_ = &overlay;
    overlayResizing_ = autoresizing;
    overlay.setFrame(frame);
    overlay.didMoveToSuperview(true, window_);
}

void GtkWebViewImpl::setWindow(GtkWindowImpl* window) {
    window_ = window;
    if (overlay_ != nullptr) overlay_->didMoveToSuperview(true, window);
}

// WebKitGTK has no per-request time-out or cache policy: the engine's defaults (the protocol's
// own cache rules) apply.
void GtkWebViewImpl::loadRequest(const platform::UrlRequest& request) {
    GObjectPtr<WebKitURIRequest> native(webkit_uri_request_new(request.url.c_str()));
    webkit_web_view_load_request(view_.get(), native.get());
    timeline::mark("load asked");
}

void GtkWebViewImpl::loadActionRequest(const platform::NavigationAction& action) {
    if (const auto* own = dynamic_cast<const NativeActionRequest*>(action.request.get())) {
        webkit_web_view_load_request(view_.get(), own->request.get());
    } else if (action.url) {
        loadRequest(platform::UrlRequest{*action.url});
    }
}

void GtkWebViewImpl::reload() {
    webkit_web_view_reload(native());
}

bool GtkWebViewImpl::canGoBack() const {
    return webkit_web_view_can_go_back(native());
}

void GtkWebViewImpl::goBack() {
    webkit_web_view_go_back(native());
}

namespace {

using Evaluated = std::function<void(std::optional<std::string>)>;

// WebKit's own call: its result comes as a JavaScriptCore value, which starts JavaScriptCore in
// this process. Only when the web-process extension is not there to answer.
void evaluateInView(WebKitWebView* view, const std::string& script, Evaluated done) {
    // The completion owns only the callback, so it is safe whenever it comes.
    auto* pending = done ? new Evaluated(std::move(done)) : nullptr;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Evaluated> callback(static_cast<Evaluated*>(data));
            GErrorPtr error;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                         result, error.out());
            std::optional<std::string> text;
            if (value != nullptr && jsc_value_is_string(value)) {
                gchar* s = jsc_value_to_string(value);
                text = s;
                g_free(s);
            }
            if (value != nullptr) g_object_unref(value);
            if (callback && *callback) (*callback)(std::move(text));
        },
        pending);
}

struct PendingEvaluation {
    GObjectPtr<WebKitWebView> view;
    std::string script;
    Evaluated done;
};

void onEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingEvaluation> pending(static_cast<PendingEvaluation*>(data));
    GErrorPtr error;
    WebKitUserMessage* reply =
        webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, error.out());
    if (reply == nullptr) {
        if (g_error_matches(error.get(), WEBKIT_USER_MESSAGE_ERROR,
                            WEBKIT_USER_MESSAGE_UNHANDLED_MESSAGE)) {
            evaluateInView(pending->view.get(), pending->script, std::move(pending->done));
        } else if (pending->done) {
            pending->done(std::nullopt);  // no page to ask
        }
        return;
    }
    std::optional<std::string> text;
    GVariant* parameters = webkit_user_message_get_parameters(reply);
    if (parameters != nullptr &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE(webext::kEvaluateReplyFormat))) {
        const gchar* value = nullptr;
        g_variant_get(parameters, "(m&s)", &value);
        if (value != nullptr) text = value;
    }
    g_object_unref(reply);
    if (pending->done) pending->done(std::move(text));
}

}  // namespace

// Through the web-process extension, which evaluates the script in the page and answers plain
// text: the app's process never needs JavaScriptCore for it.
void GtkWebViewImpl::evaluateJavaScript(const std::string& script, Evaluated done) {
    // A message to a dead page would start a blank process just to answer it.
    if (signals_->pageGone()) {
        if (done) done(std::nullopt);
        return;
    }
    auto* pending =
        new PendingEvaluation{GObjectPtr<WebKitWebView>::retain(native()), script, std::move(done)};
    webkit_web_view_send_message_to_page(
        native(),
        webkit_user_message_new(webext::kEvaluate,
                                g_variant_new(webext::kEvaluateFormat, script.c_str())),
        nullptr, onEvaluated, pending);
}

void GtkWebViewImpl::showPageNotice(const platform::PageNotice& notice) {
    notice_.show(notice);
    gtk_stack_set_visible_child(GTK_STACK(stack_.get()), notice_.widget());
}

void GtkWebViewImpl::hidePageNotice() {
    notice_.hidden();
    gtk_stack_set_visible_child(GTK_STACK(stack_.get()), widget());
}

// The process goes at once, hung or not; the view shows nothing until the next load.
void GtkWebViewImpl::terminateWebProcess() {
    webkit_web_view_terminate_web_process(native());
}

void GtkWebViewImpl::setZoomLevel(double level) {
    webkit_web_view_set_zoom_level(native(), level);
}

void GtkWebViewImpl::setSpellCheckingLanguages(const std::vector<std::string>& dictionaries) {
    spellingLanguages_ = dictionaries;
    if (spellingStarted_) applySpellChecking();
}

bool GtkWebViewImpl::resumeAuthentication() {
    return signals_->resumeSignIns();
}

void GtkWebViewImpl::executeEditingCommand(const std::string& command) {
    webkit_web_view_execute_editing_command(native(), command.c_str());
}

// What happens to the page's process reaches the key route, the core and the held keys in this
// order. The route first, so that no key waits on a page that cannot answer it (and a load the
// core starts at once finds the old process gone); then the core, which decides what the state
// means; and only then the shortcuts of the keys the page held, so that they act on the core's
// new state: Reload on a page found hung ends its process rather than asking it to reload.
void GtkWebViewImpl::onProcessTerminated(WebKitWebView* native,
                                         WebKitWebProcessTerminationReason reason, gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    const DueKeys due = view->keys_->processEnded();
    view->signals_->processTerminated(reason);
    performShortcuts(native, due);
}

void GtkWebViewImpl::onResponsiveness(WebKitWebView* native, GParamSpec*, gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    const bool responsive = webkit_web_view_get_is_web_process_responsive(native) != FALSE;
    const DueKeys due = responsive ? DueKeys() : view->keys_->notResponding();
    view->signals_->responsivenessChanged(responsive);
    performShortcuts(native, due);
}

void GtkWebViewImpl::onSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    // Width and height sizable: the overlay keeps covering the whole view.
    if (view->overlay_ != nullptr &&
        view->overlayResizing_.has(platform::AutoresizingFlag::widthSizable) &&
        view->overlayResizing_.has(platform::AutoresizingFlag::heightSizable)) {
        view->overlay_->setFrame({0, 0, double(allocation->width), double(allocation->height)});
    }
}

int GtkWebViewImpl::clickCountFor(const GdkEventButton& event) {
    int doubleClickTime = 400, doubleClickDistance = 5;
    g_object_get(gtk_widget_get_settings(widget()), "gtk-double-click-time", &doubleClickTime,
                 "gtk-double-click-distance", &doubleClickDistance, nullptr);
    const bool continues = clickCount_ > 0 &&
                           event.time - lastPressTime_ <= guint32(doubleClickTime) &&
                           std::abs(event.x_root - lastPressX_) <= doubleClickDistance &&
                           std::abs(event.y_root - lastPressY_) <= doubleClickDistance;
    clickCount_ = continues ? clickCount_ + 1 : 1;
    lastPressTime_ = event.time;
    lastPressX_ = event.x_root;
    lastPressY_ = event.y_root;
    return clickCount_;
}

bool GtkWebViewImpl::press(const GdkEventButton& event) {
    if (overlay_ == nullptr || event.button != 1) return false;
    // The point in the view's own coordinates, whichever GDK window the event came through.
    int originX = 0, originY = 0;
    GdkWindow* own = gtk_widget_get_window(widget());
    if (own == nullptr) return false;
    gdk_window_get_origin(own, &originX, &originY);
    double x = event.x_root - originX, y = event.y_root - originY;
    if (!gtk_widget_get_has_window(widget())) {
        GtkAllocation allocation;
        gtk_widget_get_allocation(widget(), &allocation);
        x -= allocation.x;
        y -= allocation.y;
    }
    if (!overlay_->hitTest({x, y})) {
        if (event.type == GDK_BUTTON_PRESS) clickCount_ = 0;
        return false;
    }
    // GTK follows the second plain press of a double click with a synthetic double-press (and
    // the third with a triple-press): count the plain presses, swallow the synthetic ones.
    if (event.type != GDK_BUTTON_PRESS) return true;
    platform::PressEvent press;
    press.location = {x, y};
    press.clickCount = clickCountFor(event);
    press.button = int(event.button);
    press.rootX = event.x_root;
    press.rootY = event.y_root;
    press.time = event.time;
    overlay_->mouseDown(press);
    return true;
}

// The dictionaries hold several MiB for as long as the app runs, and a hub left in the tray may
// never be typed in: they are loaded on the first key or press in the page, before the page sees
// it, so that what is typed next is checked.
void GtkWebViewImpl::startSpellChecking() {
    if (!spellingPending_) return;
    spellingPending_ = false;
    spellingStarted_ = true;
    firstKey_.disconnect();
    applySpellChecking();
}

// WebKit takes an empty list for its own default language: no dictionary is spelling off.
void GtkWebViewImpl::applySpellChecking() {
    if (spellingLanguages_.empty()) {
        webkit_web_context_set_spell_checking_enabled(context_.get(), FALSE);
        return;
    }
    std::vector<const gchar*> list;
    for (const auto& language : spellingLanguages_) list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(context_.get(), list.data());
    webkit_web_context_set_spell_checking_enabled(context_.get(), TRUE);
}

gboolean GtkWebViewImpl::onKeyPress(GtkWidget*, GdkEventKey*, gpointer self) {
    static_cast<GtkWebViewImpl*>(self)->startSpellChecking();
    return FALSE;
}

// Ctrl and the wheel zoom the page rather than scroll it, as in browsers; the page never sees such
// a turn. Other modifiers with Ctrl (Shift: sideways) leave the wheel to the page.
gboolean GtkWebViewImpl::onScroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (modifiers != GDK_CONTROL_MASK) return FALSE;
    auto* view = static_cast<GtkWebViewImpl*>(self);
    int notches = 0;
    switch (event->direction) {
        case GDK_SCROLL_UP:
            notches = -1;
            break;
        case GDK_SCROLL_DOWN:
            notches = 1;
            break;
        case GDK_SCROLL_SMOOTH:
            if (event->delta_y == 0) return FALSE;  // sideways
            notches = view->wheel_.add(event->delta_y);
            break;
        default:
            return FALSE;  // sideways
    }
    platform::UIDelegate* delegate = view->signals_->uiDelegate();
    for (int i = 0; delegate != nullptr && i < std::abs(notches); ++i) {
        delegate->zoomWithPointer(notches < 0 ? platform::ZoomDirection::in
                                              : platform::ZoomDirection::out);
    }
    return TRUE;
}

gboolean GtkWebViewImpl::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
    static_cast<GtkWebViewImpl*>(self)->startSpellChecking();
    return static_cast<GtkWebViewImpl*>(self)->press(*event) ? TRUE : FALSE;
}

}  // namespace quovan::gtk
