#pragma once
// The way of a key while the page has the focus, as plain values: whether the page or the window's
// shortcuts have it first, and what becomes of each key the page holds. The backend's own
// mechanics (how GTK orders a window's keys, how WebKit holds them); the core only says what each
// shortcut does. No GTK type here: window/page_keys carries it out, and it is tested without a
// display.
//
// Keys reach the page before the menu's shortcuts, as in a browser: a shortcut runs for a key the
// page gives back unhandled (WebKit feeds it through GTK again). The page answers through its web
// process, and only a page that answers can give a key back. WebKit drops a key sent to a page
// whose process is gone (or not yet started), and holds keys for a page that does not respond until
// it does, however long that is. So the app's own keys (Quit, Reload, Close, Hide, Minimize,
// Collapse) never wait on such a page: while the page cannot answer, the shortcuts come first; and
// a key the page took but had not answered when WebKit found it not responding (or when its process
// ended) runs its shortcut then, once.
//
// What each key the view took for the page becomes:
// - waiting: held until the page answers it;
// - returned: given back unhandled, with every key before it answered; a press is a shortcut now,
//   unless it already ran as one;
// - performed: its shortcut ran because the page did not answer (it stays held while the page may
//   still answer, so that its return is not a second shortcut);
// - answered: the page took it, or its process ended; nothing more to do.
// A key event that comes while no process runs is not held: WebKit drops it, and it propagates
// through GTK's own order.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace quovan::gtk {

// A key event as the route tells one from another: WebKit gives back a copy of the event the view
// was given, so the fields that copy keeps are enough.
struct KeyStroke {
    enum class Kind { press, release };
    Kind kind = Kind::press;
    std::uint32_t time = 0;
    std::uint32_t keyval = 0;
    std::uint32_t modifiers = 0;
    std::uint16_t keycode = 0;
    std::uint8_t group = 0;
    bool operator==(const KeyStroke&) const = default;
};

// The way of a key event that reaches the window while the page has the focus.
enum class KeyWay {
    pageFirst,          // offered to the page; a press the view does not take is a shortcut now
    shortcutsFirst,     // a press the page cannot answer now: the shortcuts, then the page
    returned,           // given back unhandled: the view declines it, and a press is a shortcut
    returnedPerformed,  // given back after its shortcut ran: the view only declines it
};

// A key the view took for the page, numbered in the order the view took them.
using KeyId = std::uint64_t;
// A point on the monotonic clock.
using Moment = std::chrono::microseconds;

class KeyRoute {
  public:
    // A key held this long and still counted as waiting can only be a miscount (WebKit finds a page
    // not responding 3 seconds after a key it does not answer): it never runs a shortcut.
    static constexpr std::chrono::seconds kStale{15};

    // A load started: a page process runs from now on.
    void loadStarted() { running_ = true; }
    // A process runs for the page (a load started since the last one ended).
    bool running() const { return running_; }

    // A key event reaches the window; `responsive`: WebKit finds the page responding now. A
    // returned event is answered, and so is every key the page took before it.
    KeyWay arrive(const KeyStroke& stroke, bool responsive);
    // The view took the event for the page: it waits for the page's answer. Nothing is held while
    // no process runs (WebKit drops the event).
    std::optional<KeyId> sent(const KeyStroke& stroke, Moment now);

    // The page's answer is asked for one key at a time, the oldest waiting, by a message behind it
    // on the connection the key events take. WebKit sends the next key event only once the page
    // has answered the one before, so a probe sent at once could overtake a key WebKit still holds
    // back. The probe to send now, if one is due; never to a page without a process, which a
    // message would start.
    std::optional<KeyId> takeProbe();
    // The probe behind `key` came back: the page has answered every key up to it.
    void probeAnswered(KeyId key);

    // The shortcuts due, in the order the keys came; the caller runs them once the core has heard
    // what happened to the page, so that they act on its state.
    //
    // The probe behind `key` was cancelled: the page went away (its process ended, or another
    // took its place) before it answered the keys up to it.
    std::vector<KeyId> probeCancelled(KeyId key, Moment now);
    // WebKit found the page not responding: the keys it holds may never be answered.
    std::vector<KeyId> notResponding(Moment now);
    // The page's process ended: WebKit dropped the keys it held.
    std::vector<KeyId> processEnded(Moment now);

    // The key still waits for the page's answer (its shortcut may have run).
    bool holds(KeyId key) const;

  private:
    struct Held {
        KeyId id;
        KeyStroke stroke;
        Moment sentAt;
        bool performed = false;
    };
    // Marks the presses up to `last` that have not run their shortcut, and answers those due;
    // `forget`: the page will not answer them anymore.
    std::vector<KeyId> performUnanswered(KeyId last, bool forget, Moment now);
    void forgetUpTo(KeyId last);

    bool running_ = false;
    // In the order the view took them, which is the order WebKit sends them in.
    std::deque<Held> keys_;
    KeyId lastId_ = 0;
    KeyId probed_ = 0;  // the key whose probe is on its way
};

}  // namespace quovan::gtk
