#include "platform/gtk/window/page_keys.h"

#include <deque>
#include <utility>
#include <vector>

namespace quovan::gtk {

namespace {

// Where a view's PageKeys is found.
constexpr const char* kAttached = "quovan-page-keys";

// A user message that nobody in the web process handles: WebKit's own answer that it was not
// handled travels on the connection the key events take, so it comes after the page has answered
// every key event WebKit sent before the probe.
constexpr const char* kProbe = "quovan-key-probe";

KeyEventCopy copyOf(const GdkEventKey& event) {
    return KeyEventCopy(gdk_event_copy(reinterpret_cast<const GdkEvent*>(&event)));
}

KeyStroke strokeOf(const GdkEventKey& event) {
    return {event.type == GDK_KEY_PRESS ? KeyStroke::Kind::press : KeyStroke::Kind::release,
            event.time,
            event.keyval,
            event.state,
            event.hardware_keycode,
            event.group};
}

Moment monotonicNow() {
    return Moment(g_get_monotonic_time());
}

WebKitWebView* focusedWebView(GtkWindow* window) {
    for (GtkWidget* widget = gtk_window_get_focus(window); widget != nullptr;
         widget = gtk_widget_get_parent(widget)) {
        if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
    }
    return nullptr;
}

// The web view of ours in the window whose page holds keys, focused or not.
WebKitWebView* pageViewIn(GtkWidget* widget) {
    if (WEBKIT_IS_WEB_VIEW(widget)) {
        return PageKeys::of(WEBKIT_WEB_VIEW(widget)) != nullptr ? WEBKIT_WEB_VIEW(widget) : nullptr;
    }
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    WebKitWebView* found = nullptr;
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
        found = pageViewIn(GTK_WIDGET(child->data));
    }
    g_list_free(children);
    return found;
}

// A key the page gave back after the focus left its view: the page moved it out itself (Tab past
// its last element, where WebKit both hands the focus to the window and returns the key), or a
// shortcut did. The view still declines its copy, or it would decline the next key it is given
// instead of sending it to the page; a press runs its shortcut, but not the window's bindings:
// they would move the focus a second time.
bool returnedAfterFocusLeft(GtkWindow* window, GdkEventKey* event) {
    WebKitWebView* view = pageViewIn(GTK_WIDGET(window));
    if (view == nullptr) return false;
    const KeyWay way = PageKeys::of(view)->arrive(*event);
    if (way != KeyWay::returned && way != KeyWay::returnedPerformed) return false;
    GObjectPtr<WebKitWebView> held = GObjectPtr<WebKitWebView>::retain(view);
    gtk_widget_event(GTK_WIDGET(view), reinterpret_cast<GdkEvent*>(event));
    if (way == KeyWay::returned && event->type == GDK_KEY_PRESS) {
        gtk_window_activate_key(window, event);
    }
    return true;
}

}  // namespace

struct PageKeys::State {
    PageKeys* owner;  // null once the PageKeys is gone
    KeyRoute route;
    // The events the route holds, by its numbers: a shortcut needs the event itself.
    std::deque<std::pair<KeyId, KeyEventCopy>> events;

    // The events of `keys`; then those the route no longer holds are let go (it forgets the oldest
    // first).
    DueKeys settle(const std::vector<KeyId>& keys) {
        DueKeys due;
        for (const KeyId key : keys) {
            for (const auto& [id, event] : events) {
                if (id == key) due.push_back(copyOf(event->key));
            }
        }
        while (!events.empty() && !route.holds(events.front().first)) events.pop_front();
        return due;
    }
};

namespace {

struct Probe {
    std::shared_ptr<void> state;  // keeps the state alive until the answer
    KeyId key;
};

}  // namespace

void performShortcuts(WebKitWebView* view, const DueKeys& keys) {
    // Nothing of the caller is used past here: a shortcut may take the view's PageKeys with it.
    GObjectPtr<WebKitWebView> held = GObjectPtr<WebKitWebView>::retain(view);
    for (const auto& event : keys) {
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(held.get()));
        if (GTK_IS_WINDOW(top)) gtk_window_activate_key(GTK_WINDOW(top), &event->key);
    }
}

PageKeys::PageKeys(WebKitWebView* view)
    : view_(view),
      state_(std::make_shared<State>(State{this, {}, {}})),
      loadChanged_(view, "load-changed", G_CALLBACK(onLoadChanged), this) {
    g_object_set_data(G_OBJECT(view), kAttached, this);
}

PageKeys::~PageKeys() {
    state_->owner = nullptr;
    if (PageKeys::of(view_) == this) g_object_set_data(G_OBJECT(view_), kAttached, nullptr);
}

PageKeys* PageKeys::of(WebKitWebView* view) {
    return static_cast<PageKeys*>(g_object_get_data(G_OBJECT(view), kAttached));
}

KeyWay PageKeys::arrive(const GdkEventKey& event) {
    const KeyWay way =
        state_->route.arrive(strokeOf(event), webkit_web_view_get_is_web_process_responsive(view_));
    if (way == KeyWay::returned || way == KeyWay::returnedPerformed) {
        state_->settle({});
        probe();
    }
    return way;
}

void PageKeys::sent(const GdkEventKey& event) {
    if (const auto key = state_->route.sent(strokeOf(event), monotonicNow())) {
        state_->events.emplace_back(*key, copyOf(event));
        probe();
    }
}

DueKeys PageKeys::notResponding() {
    return state_->settle(state_->route.notResponding(monotonicNow()));
}

DueKeys PageKeys::processEnded() {
    return state_->settle(state_->route.processEnded(monotonicNow()));
}

void PageKeys::probe() {
    if (const auto key = state_->route.takeProbe()) {
        webkit_web_view_send_message_to_page(view_, webkit_user_message_new(kProbe, nullptr),
                                             nullptr, onProbeAnswered, new Probe{state_, *key});
    }
}

void PageKeys::onProbeAnswered(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Probe> probe(static_cast<Probe*>(data));
    GErrorPtr error;
    WebKitUserMessage* reply =
        webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, error.out());
    if (reply != nullptr) g_object_unref(reply);
    auto* state = static_cast<State*>(probe->state.get());
    if (state->owner == nullptr) return;
    // Cancelled: the page went away (its process ended, or another took its place) before it
    // answered. Nothing more is sent to it; the next key probes the next page.
    if (reply == nullptr && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        const DueKeys due = state->settle(state->route.probeCancelled(probe->key, monotonicNow()));
        performShortcuts(WEBKIT_WEB_VIEW(source), due);
        return;
    }
    state->route.probeAnswered(probe->key);
    state->settle({});
    state->owner->probe();
}

void PageKeys::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_STARTED) static_cast<PageKeys*>(self)->state_->route.loadStarted();
}

// Connected handlers run before GtkWindow's own, which would try the accelerators first.
PageFirstKeys::PageFirstKeys(GtkWindow* window)
    : pressed_(window, "key-press-event", G_CALLBACK(onKeyPress), nullptr),
      released_(window, "key-release-event", G_CALLBACK(onKeyRelease), nullptr) {}

gboolean PageFirstKeys::onKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer) {
    GtkWindow* window = GTK_WINDOW(widget);
    WebKitWebView* view = focusedWebView(window);
    if (view == nullptr) {
        if (returnedAfterFocusLeft(window, event)) return GDK_EVENT_STOP;
        return GDK_EVENT_PROPAGATE;  // GTK's own order
    }
    PageKeys* keys = PageKeys::of(view);
    switch (const KeyWay way = keys != nullptr ? keys->arrive(*event) : KeyWay::pageFirst) {
        case KeyWay::returned:
        case KeyWay::returnedPerformed:
            // Left unhandled by the page. The view declines it now (which readies it for the
            // next key), and it is a shortcut, unless it ran as one while the page did not
            // answer.
            gtk_window_propagate_key_event(window, event);
            if (way == KeyWay::returned && !gtk_window_activate_key(window, event)) {
                gtk_bindings_activate_event(G_OBJECT(window), event);
            }
            return GDK_EVENT_STOP;
        case KeyWay::shortcutsFirst:
            // The page cannot answer now: the shortcuts first, then the page, as GTK orders it.
            if (gtk_window_activate_key(window, event)) return GDK_EVENT_STOP;
            if (gtk_window_propagate_key_event(window, event)) {
                keys->sent(*event);
            } else {
                gtk_bindings_activate_event(G_OBJECT(window), event);
            }
            return GDK_EVENT_STOP;
        case KeyWay::pageFirst:
            break;
    }
    // A fresh key: the web view takes it and hands it to the page. WebKit sends a key the page
    // left unhandled through GTK once more, and then the view declines it: only now is it a
    // shortcut.
    if (gtk_window_propagate_key_event(window, event)) {
        if (keys != nullptr) keys->sent(*event);
        return GDK_EVENT_STOP;
    }
    if (gtk_window_activate_key(window, event)) return GDK_EVENT_STOP;
    // The window's own bindings (focus moves and the like), as GTK would offer them last. The
    // key stops here in any case: GTK's order would give it to the web view again, which would
    // send it to the page a second time.
    gtk_bindings_activate_event(G_OBJECT(window), event);
    return GDK_EVENT_STOP;
}

// Releases take GTK's own way (the focused widget, then the bindings); they are only counted, as
// WebKit sends them to the page in turn with the presses.
gboolean PageFirstKeys::onKeyRelease(GtkWidget* widget, GdkEventKey* event, gpointer) {
    GtkWindow* window = GTK_WINDOW(widget);
    WebKitWebView* view = focusedWebView(window);
    if (view == nullptr) {
        if (returnedAfterFocusLeft(window, event)) return GDK_EVENT_STOP;
        return GDK_EVENT_PROPAGATE;
    }
    PageKeys* keys = PageKeys::of(view);
    const KeyWay way = keys != nullptr ? keys->arrive(*event) : KeyWay::pageFirst;
    const bool back = way == KeyWay::returned || way == KeyWay::returnedPerformed;
    if (gtk_window_propagate_key_event(window, event)) {
        if (keys != nullptr && !back) keys->sent(*event);
        return GDK_EVENT_STOP;
    }
    gtk_bindings_activate_event(G_OBJECT(window), event);
    return GDK_EVENT_STOP;
}

}  // namespace quovan::gtk
