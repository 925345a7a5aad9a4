#pragma once
// Keys reach the page before the menu's shortcuts, as in a browser. GTK offers a key to the
// window's accelerators first and to the focused widget only after; while the page has the focus,
// the web view gets it first instead. Which comes first, and what becomes of a key the page holds,
// is the key route's (key_route.h); this carries it out with GTK and WebKit.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/rules/key_route.h"

namespace quovan::gtk {

struct KeyEventFree {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using KeyEventCopy = std::unique_ptr<GdkEvent, KeyEventFree>;
// Key presses whose shortcuts are due, in the order they came.
using DueKeys = std::vector<KeyEventCopy>;

// Runs the window's shortcuts of `keys` in the window that holds the view now. A shortcut may move
// the view to another window (Collapse) or end its page's process (Reload).
void performShortcuts(WebKitWebView* view, const DueKeys& keys);

// What the keys need to know of one web view's page: the key route, and the events the view handed
// to the page that it has not answered yet.
class PageKeys {
  public:
    // Follows the view's loads from now on; the view's windows find it through `of`. What happens
    // to the page's process comes from the web view, in the order it states.
    explicit PageKeys(WebKitWebView* view);
    ~PageKeys();
    PageKeys(const PageKeys&) = delete;
    PageKeys& operator=(const PageKeys&) = delete;

    static PageKeys* of(WebKitWebView* view);

    // The way of a key event that reaches the window (a returned one is answered by this).
    KeyWay arrive(const GdkEventKey& event);
    // A key press or release the view took for the page.
    void sent(const GdkEventKey& event);

    // The page's process: the route learns at once; the shortcuts due are for the caller to run
    // (performShortcuts) once the core has heard too.
    DueKeys notResponding();
    DueKeys processEnded();

  private:
    // What a probe's answer reaches: it may come after the PageKeys is gone.
    struct State;

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void onProbeAnswered(GObject* source, GAsyncResult* result, gpointer data);
    void probe();

    WebKitWebView* view_;
    std::shared_ptr<State> state_;
    SignalConnection loadChanged_;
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
