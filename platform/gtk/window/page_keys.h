#pragma once
// Keys reach the page before the menu's shortcuts, as in a browser. GTK offers a key to the
// window's accelerators first and to the focused widget only after; while the page has the focus,
// the web view gets it first instead, and a shortcut runs only for a key the page left unhandled.
//
// The page answers through its web process, and only a page that answers can give a key back.
// WebKit drops a key sent to a page whose process is gone (or not yet started), and holds keys
// for a page that does not respond until it does, however long that is. So the app's own keys
// (Quit, Reload, Close, Hide, Minimize, Collapse) never wait on such a page: while the page cannot
// answer, the shortcuts come first; and a key the page took but had not answered when WebKit found
// it not responding (or when its process ended) runs its shortcut then, once.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/gtk/gobject_ptr.h"

namespace quovan::gtk {

// What the keys need to know of one web view's page: whether it can answer now, and the key
// events handed to it that it has not answered yet, in the order WebKit sends them.
class PageKeys {
  public:
    // Follows the view's web process from now on; the view's windows find it through `of`.
    explicit PageKeys(WebKitWebView* view);
    ~PageKeys();
    PageKeys(const PageKeys&) = delete;
    PageKeys& operator=(const PageKeys&) = delete;

    static PageKeys* of(WebKitWebView* view);

    // A page process runs (a load started since the last one ended) and WebKit finds it
    // responding.
    bool answering() const;
    // A key press or release the view took for the page.
    void sent(const GdkEventKey& event);
    struct Returned {
        bool performed;  // its shortcut already ran while the page did not answer
    };
    // A key event that comes back from the page unhandled (WebKit feeds it through GTK again),
    // or nothing if it is none the view took. Every event sent before it is answered too.
    std::optional<Returned> takeReturned(const GdkEventKey& event);

  private:
    // What a probe's answer reaches: it may come after the PageKeys is gone.
    struct State;

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static void onResponsive(GObject*, GParamSpec*, gpointer self);
    static void onProbeAnswered(GObject* source, GAsyncResult* result, gpointer data);
    // Runs the shortcuts of the key presses sent up to the key `last` that the page has not
    // answered, each at most once; `forget`: the page will not answer them anymore.
    void performUnanswered(std::uint64_t last, bool forget);
    void probeOldest();

    WebKitWebView* view_;
    // A page process runs: false until the first load starts, and after the process ends until
    // the next load starts.
    bool running_ = false;
    std::shared_ptr<State> state_;
    SignalConnection loadChanged_;
    SignalConnection terminated_;
    SignalConnection responsive_;
};

class PageFirstKeys {
  public:
    explicit PageFirstKeys(GtkWindow* window);
    PageFirstKeys(const PageFirstKeys&) = delete;
    PageFirstKeys& operator=(const PageFirstKeys&) = delete;

  private:
    static gboolean onKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer);
    static gboolean onKeyRelease(GtkWidget* widget, GdkEventKey* event, gpointer);

    SignalConnection pressed_;
    SignalConnection released_;
};

}  // namespace quovan::gtk
