#include "platform/gtk/window/page_keys.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace quovan::gtk {

namespace {

// Where a view's PageKeys is found.
constexpr const char* kAttached = "quovan-page-keys";

// A user message that nobody in the web process handles: WebKit's own answer that it was not
// handled travels on the connection the key events take, so it comes after the page has answered
// every key event WebKit sent before the probe.
constexpr const char* kProbe = "quovan-key-probe";

// A key taken long ago and still counted as unanswered can only be a miscount (WebKit finds a
// page not responding 3 seconds after a key it does not answer): it never runs a shortcut.
constexpr gint64 kStaleMicroseconds = 15 * G_USEC_PER_SEC;

struct EventFree {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using EventCopy = std::unique_ptr<GdkEvent, EventFree>;

EventCopy copyOf(const GdkEventKey& event) {
    return EventCopy(gdk_event_copy(reinterpret_cast<const GdkEvent*>(&event)));
}

// WebKit feeds back a copy of the event the view was given.
bool sameEvent(const GdkEventKey& a, const GdkEventKey& b) {
    return a.type == b.type && a.time == b.time && a.keyval == b.keyval && a.state == b.state &&
           a.hardware_keycode == b.hardware_keycode && a.group == b.group;
}

WebKitWebView* focusedWebView(GtkWindow* window) {
    for (GtkWidget* widget = gtk_window_get_focus(window); widget != nullptr;
         widget = gtk_widget_get_parent(widget)) {
        if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
    }
    return nullptr;
}

}  // namespace

struct PageKeys::State {
    struct Key {
        std::uint64_t id;
        EventCopy event;
        gint64 sentAt;
        bool performed = false;
    };
    PageKeys* owner;  // null once the PageKeys is gone
    // In the order the view took them, which is the order WebKit sends them in.
    std::deque<Key> keys;
    std::uint64_t lastId = 0;
    std::uint64_t probed = 0;  // the key whose probe is on its way
};

namespace {

struct Probe {
    std::shared_ptr<void> state;  // keeps the state alive until the answer
    std::uint64_t id;
};

}  // namespace

PageKeys::PageKeys(WebKitWebView* view)
    : view_(view),
      state_(std::make_shared<State>(State{this, {}, 0, 0})),
      loadChanged_(view, "load-changed", G_CALLBACK(onLoadChanged), this),
      terminated_(view, "web-process-terminated", G_CALLBACK(onTerminated), this),
      responsive_(view, "notify::is-web-process-responsive", G_CALLBACK(onResponsive), this) {
    g_object_set_data(G_OBJECT(view), kAttached, this);
}

PageKeys::~PageKeys() {
    state_->owner = nullptr;
    if (PageKeys::of(view_) == this) g_object_set_data(G_OBJECT(view_), kAttached, nullptr);
}

PageKeys* PageKeys::of(WebKitWebView* view) {
    return static_cast<PageKeys*>(g_object_get_data(G_OBJECT(view), kAttached));
}

bool PageKeys::answering() const {
    return running_ && webkit_web_view_get_is_web_process_responsive(view_);
}

// A page without a process drops what it is sent, and gives nothing back.
void PageKeys::sent(const GdkEventKey& event) {
    if (!running_) return;
    state_->keys.push_back({++state_->lastId, copyOf(event), g_get_monotonic_time()});
    probeOldest();
}

std::optional<PageKeys::Returned> PageKeys::takeReturned(const GdkEventKey& event) {
    auto& keys = state_->keys;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (!sameEvent(it->event->key, event)) continue;
        const Returned back{it->performed};
        keys.erase(keys.begin(), it + 1);
        probeOldest();
        return back;
    }
    return std::nullopt;
}

// One probe at a time, for the oldest key not answered: the events before it are answered, so
// WebKit, which sends the next key event only once the page has answered the one before, has sent
// it, and the probe travels behind it. (A probe sent at once could overtake a key WebKit still
// holds back.)
void PageKeys::probeOldest() {
    // A message to a page without a process would start a blank one.
    if (!running_ || state_->keys.empty() || state_->probed == state_->keys.front().id) return;
    state_->probed = state_->keys.front().id;
    webkit_web_view_send_message_to_page(view_, webkit_user_message_new(kProbe, nullptr), nullptr,
                                         onProbeAnswered, new Probe{state_, state_->probed});
}

void PageKeys::onProbeAnswered(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Probe> probe(static_cast<Probe*>(data));
    GErrorPtr error;
    WebKitUserMessage* reply =
        webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, error.out());
    if (reply != nullptr) g_object_unref(reply);
    auto* state = static_cast<State*>(probe->state.get());
    if (state->owner == nullptr) return;
    if (state->probed == probe->id) state->probed = 0;
    // Cancelled: the page went away (its process ended, or another took its place) before it
    // answered. Nothing more is sent to it; the next key probes the next page.
    if (reply == nullptr && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        state->owner->performUnanswered(probe->id, true);
        return;
    }
    auto& keys = state->keys;
    while (!keys.empty() && keys.front().id <= probe->id) keys.pop_front();
    state->owner->probeOldest();
}

void PageKeys::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_STARTED) static_cast<PageKeys*>(self)->running_ = true;
}

// WebKit drops the keys it still held for the process: those it had not answered get their
// shortcut now.
void PageKeys::onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    auto* keys = static_cast<PageKeys*>(self);
    keys->running_ = false;
    keys->performUnanswered(UINT64_MAX, true);
}

void PageKeys::onResponsive(GObject*, GParamSpec*, gpointer self) {
    auto* keys = static_cast<PageKeys*>(self);
    if (!webkit_web_view_get_is_web_process_responsive(keys->view_)) {
        keys->performUnanswered(UINT64_MAX, false);
    }
}

void PageKeys::performUnanswered(std::uint64_t last, bool forget) {
    std::vector<EventCopy> due;
    const gint64 now = g_get_monotonic_time();
    auto& keys = state_->keys;
    for (auto& key : keys) {
        if (key.id > last) break;
        if (key.performed || key.event->type != GDK_KEY_PRESS) continue;
        key.performed = true;
        if (now - key.sentAt < kStaleMicroseconds) due.push_back(copyOf(key.event->key));
    }
    if (forget) {
        while (!keys.empty() && keys.front().id <= last) keys.pop_front();
        if (keys.empty()) state_->probed = 0;
    }
    // A shortcut may move the view to another window (Collapse) or end its process (Reload):
    // nothing of this object is used past here.
    GObjectPtr<WebKitWebView> view = GObjectPtr<WebKitWebView>::retain(view_);
    for (const auto& event : due) {
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view.get()));
        if (GTK_IS_WINDOW(top)) gtk_window_activate_key(GTK_WINDOW(top), &event->key);
    }
}

// Connected handlers run before GtkWindow's own, which would try the accelerators first.
PageFirstKeys::PageFirstKeys(GtkWindow* window)
    : pressed_(window, "key-press-event", G_CALLBACK(onKeyPress), nullptr),
      released_(window, "key-release-event", G_CALLBACK(onKeyRelease), nullptr) {}

gboolean PageFirstKeys::onKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer) {
    GtkWindow* window = GTK_WINDOW(widget);
    WebKitWebView* view = focusedWebView(window);
    if (view == nullptr) return GDK_EVENT_PROPAGATE;  // GTK's own order
    PageKeys* keys = PageKeys::of(view);
    if (keys != nullptr) {
        if (const auto back = keys->takeReturned(*event)) {
            // Left unhandled by the page. The view declines it now (which readies it for the
            // next key), and it is a shortcut, unless it ran as one while the page did not
            // answer.
            gtk_window_propagate_key_event(window, event);
            if (!back->performed && !gtk_window_activate_key(window, event)) {
                gtk_bindings_activate_event(G_OBJECT(window), event);
            }
            return GDK_EVENT_STOP;
        }
        if (!keys->answering()) {
            // The page cannot answer now: the shortcuts first, then the page, as GTK orders it.
            if (gtk_window_activate_key(window, event)) return GDK_EVENT_STOP;
            if (gtk_window_propagate_key_event(window, event)) {
                keys->sent(*event);
            } else {
                gtk_bindings_activate_event(G_OBJECT(window), event);
            }
            return GDK_EVENT_STOP;
        }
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
    if (view == nullptr) return GDK_EVENT_PROPAGATE;
    PageKeys* keys = PageKeys::of(view);
    const bool back = keys != nullptr && keys->takeReturned(*event).has_value();
    if (gtk_window_propagate_key_event(window, event)) {
        if (keys != nullptr && !back) keys->sent(*event);
        return GDK_EVENT_STOP;
    }
    gtk_bindings_activate_event(G_OBJECT(window), event);
    return GDK_EVENT_STOP;
}

}  // namespace quovan::gtk
