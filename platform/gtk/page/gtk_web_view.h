#pragma once
// The web view: a WebKitWebView with its own website data (persistent folders or ephemeral), the
// settings the core asks for, and the overlay (title strips) that presses go through first.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/page/page_notice_view.h"
#include "platform/gtk/rules/wheel_steps.h"
#include "platform/web.h"

namespace quovan::gtk {

class GtkWindowImpl;
class PageKeys;
class WebSignals;

// Where the persistent website data lives (web/web_data decides); either empty: in memory only.
struct WebDataFolders {
    std::string data;   // cookies, local storage, databases
    std::string cache;  // the HTTP cache
};

// How the engine runs, as the module decided at start.
struct WebEngineChoices {
    bool softwareRendering = false;   // no GPU to composite on: pages are painted in software
    bool mockCaptureDevices = false;  // test builds: a stand-in camera and microphone
};

class GtkWebViewImpl final : public platform::WebView {
  public:
    GtkWebViewImpl(const platform::WebViewConfiguration& configuration,
                   const WebDataFolders& folders, WebEngineChoices choices = {});
    ~GtkWebViewImpl() override;
    GtkWebViewImpl(const GtkWebViewImpl&) = delete;
    GtkWebViewImpl& operator=(const GtkWebViewImpl&) = delete;

    void setCustomUserAgent(const std::string& userAgent) override;
    void setNavigationDelegate(platform::NavigationDelegate* delegate) override;
    void setUIDelegate(platform::UIDelegate* delegate) override;
    void setAllowsBackForwardNavigationGestures(bool allow) override;
    platform::Rect bounds() const override;
    void addSubview(platform::Overlay& overlay, platform::Rect frame,
                    platform::Autoresizing autoresizing) override;
    void loadRequest(const platform::UrlRequest& request) override;
    void loadActionRequest(const platform::NavigationAction& action) override;
    void reload() override;
    bool canGoBack() const override;
    void goBack() override;
    void evaluateJavaScript(const std::string& script,
                            std::function<void(std::optional<std::string>)> done) override;
    void showPageNotice(const platform::PageNotice& notice) override;
    void hidePageNotice() override;
    void terminateWebProcess() override;
    void setZoomLevel(double level) override;
    void setSpellCheckingLanguages(const std::vector<std::string>& dictionaries) override;
    bool resumeAuthentication() override;

    GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
    // What the window holds: the web view, with the app's own notice in its place when asked.
    GtkWidget* container() const { return stack_.get(); }
    WebKitWebView* native() const { return view_.get(); }
    // The window whose content the view became (or null when it left it).
    void setWindow(GtkWindowImpl* window);
    void executeEditingCommand(const std::string& command);

  private:
    static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    gpointer self);
    static void onResponsiveness(WebKitWebView* view, GParamSpec*, gpointer self);
    static gboolean onButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean onKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean onScroll(GtkWidget* widget, GdkEventScroll* event, gpointer self);
    void startSpellChecking();
    void applySpellChecking();
    static void onSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
    bool press(const GdkEventButton& event);
    int clickCountFor(const GdkEventButton& event);

    GObjectPtr<WebKitWebView> view_;
    GObjectPtr<WebKitUserContentManager> contentManager_;
    GObjectPtr<WebKitWebContext> context_;
    std::unique_ptr<WebSignals> signals_;
    GObjectPtr<GtkWidget> stack_;
    PageNoticeView notice_;
    // What the windows' key handling needs to know of the page (window/page_keys).
    std::unique_ptr<PageKeys> keys_;
    GtkWindowImpl* window_ = nullptr;
    platform::Overlay* overlay_ = nullptr;
    platform::Autoresizing overlayResizing_;
    // Click counting for presses the overlay takes: GTK reports a double click as a second plain
    // press followed by a synthetic one, and the overlay must see each press once.
    guint32 lastPressTime_ = 0;
    double lastPressX_ = 0;
    double lastPressY_ = 0;
    int clickCount_ = 0;
    // The page's process, in one order for the key route and the core (onProcessTerminated).
    SignalConnection processEnded_;
    SignalConnection responsive_;
    SignalConnection pressed_;
    SignalConnection allocated_;
    // Spell checking waits for the user's first key or press in the page (startSpellChecking),
    // with the dictionaries the core named meanwhile.
    bool spellingPending_ = false;
    bool spellingStarted_ = false;
    std::vector<std::string> spellingLanguages_;
    SignalConnection firstKey_;
    // Ctrl and the wheel zoom, a step a notch.
    WheelSteps wheel_;
    SignalConnection scrolled_;
};

}  // namespace quovan::gtk
