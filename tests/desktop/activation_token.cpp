/*
 * Opens a small Wayland window and asks the compositor for an activation token on its behalf. The
 * constructor runs the whole exchange in order: bind the globals, get the window configured,
 * attach a picture, wait for keyboard focus if there is a keyboard, then request the token.
 * Listener callbacks only answer the compositor or record what it said in Client, and dispatch
 * runs them until the recorded state meets the condition being waited for. Client owns the
 * connection and keeps the window open after the constructor returns.
 */
#include "desktop/activation_token.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

#include <wayland-client.h>

#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace quovan::test::desktop {

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 64;

// Binding a higher version than the compositor offers is a protocol error, and a higher one than
// wanted could bring events the listener tables have no entry for. With 9 offered and 5 wanted,
// this binds 5.
template <typename T>
T* bindGlobal(wl_registry* registry, std::uint32_t name, const wl_interface* interface,
              std::uint32_t offered, std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

}  // namespace

// Listeners hold a plain pointer to this object, so it must stay at one address while connected.
// Every handle starts as null, which lets the destructor clean up wherever the constructor
// stopped.
struct CompositorToken::Client {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    xdg_wm_base* shell = nullptr;
    xdg_activation_v1* activation = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* shellSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    std::uint32_t capabilities = 0;
    bool configured = false;
    bool focused = false;
    // Serial of the latest keyboard enter on our surface; it means something only once focus has
    // been gained.
    std::uint32_t focusSerial = 0;
    // Empty until the compositor answers the token request.
    std::optional<std::string> done;

    ~Client() {
        // Without a display, no other handle was ever created.
        if (display == nullptr) return;
        if (buffer != nullptr) wl_buffer_destroy(buffer);
        // The protocol wants this order: the toplevel goes before its xdg_surface, and that before
        // the wl_surface.
        if (toplevel != nullptr) xdg_toplevel_destroy(toplevel);
        if (shellSurface != nullptr) xdg_surface_destroy(shellSurface);
        if (surface != nullptr) wl_surface_destroy(surface);
        if (keyboard != nullptr) wl_keyboard_destroy(keyboard);
        if (seat != nullptr) wl_seat_destroy(seat);
        if (activation != nullptr) xdg_activation_v1_destroy(activation);
        if (shell != nullptr) xdg_wm_base_destroy(shell);
        if (shm != nullptr) wl_shm_destroy(shm);
        if (compositor != nullptr) wl_compositor_destroy(compositor);
        if (registry != nullptr) wl_registry_destroy(registry);
        // Destroy requests are only queued until now; this tries to send them before the
        // connection closes.
        wl_display_flush(display);
        wl_display_disconnect(display);
    }

    // Dispatches events until `until` holds or the deadline passes.
    bool dispatch(const std::function<bool()>& until,
                  std::chrono::steady_clock::time_point deadline) {
        while (!until()) {
            // Preparing a read fails while events are still queued, so those are dispatched first.
            // Once it succeeds, every path must either read or cancel.
            while (wl_display_prepare_read(display) != 0) {
                if (wl_display_dispatch_pending(display) < 0) return false;
            }
            // Requests still in the buffer must go out before the wait, or the compositor would
            // have nothing to answer.
            wl_display_flush(display);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Whole milliseconds only: 0.6 ms left counts as 0 and ends the wait.
            if (left.count() <= 0) {
                wl_display_cancel_read(display);
                return until();
            }
            pollfd fd{wl_display_get_fd(display), POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) > 0) {
                if (wl_display_read_events(display) < 0) return false;
            } else {
                // Reached on a timeout or an interrupted poll; the loop then works out the
                // remaining time again.
                wl_display_cancel_read(display);
            }
            // Reading only queues the events; the listeners run here.
            if (wl_display_dispatch_pending(display) < 0) return false;
        }
        return true;
    }

    // A plain dark blue picture, so that the window shows (a compositor maps a surface only with
    // a buffer) and stands apart from every colour the tests look for on screenshots.
    bool attachPicture() {
        // Four bytes a pixel: 240 * 4 = 960 bytes a row, and 960 * 64 = 61440 in all.
        const int stride = kWidth * 4;
        const int size = stride * kHeight;
        const int fd = ::memfd_create("quovan-token-window", MFD_CLOEXEC);
        // A new memory file is empty, so it needs its full length before the mapping is written
        // to.
        if (fd < 0 || ::ftruncate(fd, size) != 0) return false;
        void* pixels = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (pixels == MAP_FAILED) {
            ::close(fd);
            return false;
        }
        auto* p = static_cast<std::uint32_t*>(pixels);
        for (int i = 0; i < kWidth * kHeight; ++i) p[i] = 0xff283c78;
        ::munmap(pixels, size);
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
        buffer =
            wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, stride, WL_SHM_FORMAT_XRGB8888);
        // The buffer keeps the pool's memory alive, so neither the pool nor our descriptor is
        // needed any longer.
        wl_shm_pool_destroy(pool);
        ::close(fd);
        wl_surface_attach(surface, buffer, 0, 0);
        wl_surface_damage(surface, 0, 0, kWidth, kHeight);
        // Attach and damage are pending state; the commit applies them together.
        wl_surface_commit(surface);
        return true;
    }
};

namespace {

// Declared early because the registry table needs it, while its body needs the seat and shell
// tables.
void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version);
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistry{onGlobal, onGlobalRemove};

void onPing(void*, xdg_wm_base* shell, std::uint32_t serial) {
    // Echoes the serial; a client that leaves pings unanswered may be treated as hung.
    xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener kShell{onPing};

}  // namespace

// The data pointer is the Client given when the listener was added. The empty handlers are needed
// too, because libwayland aborts when an event arrives for a null entry.
struct TokenListeners {
    using C = CompositorToken::Client;
    static void surfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
        // The configure has to be acknowledged before the commit that brings the first buffer.
        xdg_surface_ack_configure(surface, serial);
        static_cast<C*>(data)->configured = true;
    }
    static void toplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
    static void toplevelClose(void*, xdg_toplevel*) {}
    static void toplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
    static void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
    // The descriptor is ours once received, and the keymap itself is not used.
    static void keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) {
        ::close(fd);
    }
    static void enter(void* data, wl_keyboard*, std::uint32_t serial, wl_surface* surface,
                      wl_array*) {
        auto* c = static_cast<C*>(data);
        // Focus on another surface must not replace the serial sent with the token request.
        if (surface != c->surface) return;
        c->focused = true;
        c->focusSerial = serial;
    }
    static void leave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) {
        auto* c = static_cast<C*>(data);
        if (surface == c->surface) c->focused = false;
    }
    static void key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
                    std::uint32_t) {}
    static void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
                          std::uint32_t, std::uint32_t) {}
    static void repeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
    static void seatCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
        static_cast<C*>(data)->capabilities = capabilities;
    }
    static void seatName(void*, wl_seat*, const char*) {}
    static void tokenDone(void* data, xdg_activation_token_v1*, const char* token) {
        // Makes a copy, as the text is valid only during the callback.
        static_cast<C*>(data)->done = token;
    }
};

namespace {

// Entries follow the protocol's event order, and the tables must outlive the objects because
// libwayland keeps only a pointer to them.
const xdg_surface_listener kSurface{TokenListeners::surfaceConfigure};
const xdg_toplevel_listener kToplevel{TokenListeners::toplevelConfigure,
                                      TokenListeners::toplevelClose, TokenListeners::toplevelBounds,
                                      TokenListeners::toplevelCapabilities};
const wl_keyboard_listener kKeyboard{TokenListeners::keymap,    TokenListeners::enter,
                                     TokenListeners::leave,     TokenListeners::key,
                                     TokenListeners::modifiers, TokenListeners::repeat};
const xdg_activation_token_v1_listener kToken{TokenListeners::tokenDone};
const wl_seat_listener kSeat{TokenListeners::seatCapabilities, TokenListeners::seatName};

// Called for each global the registry announces. Interfaces not listed are skipped, and only the
// first seat is kept.
void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    auto* c = static_cast<CompositorToken::Client*>(data);
    const std::string_view which = interface;
    if (which == wl_compositor_interface.name) {
        c->compositor =
            bindGlobal<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
    } else if (which == wl_shm_interface.name) {
        c->shm = bindGlobal<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (which == wl_seat_interface.name && c->seat == nullptr) {
        c->seat = bindGlobal<wl_seat>(registry, name, &wl_seat_interface, version, 5);
        // Added right after binding, so the capabilities event finds its listener.
        wl_seat_add_listener(c->seat, &kSeat, c);
    } else if (which == xdg_wm_base_interface.name) {
        c->shell = bindGlobal<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1);
        xdg_wm_base_add_listener(c->shell, &kShell, nullptr);
    } else if (which == xdg_activation_v1_interface.name) {
        c->activation =
            bindGlobal<xdg_activation_v1>(registry, name, &xdg_activation_v1_interface, version, 1);
    }
}

}  // namespace

// Any failure sets error_ and returns with token_ empty. The deadline is shared by the dispatch
// waits: if the first takes 4 of 10 seconds, 6 are left for the rest.
CompositorToken::CompositorToken(const std::string& title, const std::string& appId,
                                 std::chrono::milliseconds limit)
    : client_(std::make_unique<Client>()) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Client& c = *client_;
    c.display = wl_display_connect(nullptr);
    if (c.display == nullptr) {
        error_ = "no Wayland display";
        return;
    }
    c.registry = wl_display_get_registry(c.display);
    wl_registry_add_listener(c.registry, &kRegistry, &c);
    // Returns once the announced globals have been handled, so a null handle below means the
    // compositor did not offer it.
    wl_display_roundtrip(c.display);
    if (c.compositor == nullptr || c.shm == nullptr || c.seat == nullptr || c.shell == nullptr) {
        error_ = "the compositor lacks a global a window needs";
        return;
    }
    if (c.activation == nullptr) {
        error_ = "the compositor offers no xdg_activation_v1";
        return;
    }
    wl_display_roundtrip(c.display);  // the seat's capabilities
    // A seat without a keyboard (a headless sway without input devices) gives no serials at all:
    // the token is then asked for without one, which wlroots hands out unchecked.
    if ((c.capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0) {
        // Set up before the window shows, so that its first enter event is not missed.
        c.keyboard = wl_seat_get_keyboard(c.seat);
        wl_keyboard_add_listener(c.keyboard, &kKeyboard, &c);
    }

    c.surface = wl_compositor_create_surface(c.compositor);
    c.shellSurface = xdg_wm_base_get_xdg_surface(c.shell, c.surface);
    xdg_surface_add_listener(c.shellSurface, &kSurface, &c);
    c.toplevel = xdg_surface_get_toplevel(c.shellSurface);
    xdg_toplevel_add_listener(c.toplevel, &kToplevel, &c);
    xdg_toplevel_set_title(c.toplevel, title.c_str());
    // This names the token window itself; appId, the program the token is for, goes into the
    // request below.
    xdg_toplevel_set_app_id(c.toplevel, "quovan-token-window");
    // This commit carries no buffer on purpose: it asks for the first configure, and attaching a
    // buffer before that is a protocol error.
    wl_surface_commit(c.surface);
    if (!c.dispatch([&] { return c.configured; }, deadline) || !c.attachPicture()) {
        error_ = "the window was not configured";
        return;
    }
    // With no keyboard an enter event would never come, and the wait would use up the limit.
    if (c.keyboard != nullptr && !c.dispatch([&] { return c.focused; }, deadline)) {
        error_ = "the window never got the keyboard";
        return;
    }
    xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(c.activation);
    xdg_activation_token_v1_add_listener(request, &kToken, &c);
    // The serial, surface and app id must all be set before the request is committed, which can
    // happen only once.
    if (c.keyboard != nullptr) xdg_activation_token_v1_set_serial(request, c.focusSerial, c.seat);
    xdg_activation_token_v1_set_surface(request, c.surface);
    xdg_activation_token_v1_set_app_id(request, appId.c_str());
    xdg_activation_token_v1_commit(request);
    const bool answered = c.dispatch([&] { return c.done.has_value(); }, deadline);
    // Destroyed whether or not an answer came, so both paths below leave no request behind.
    xdg_activation_token_v1_destroy(request);
    if (!answered) {
        error_ = "the compositor gave no token";
        return;
    }
    token_ = c.done;
    wl_display_flush(c.display);
}

// Defined here because unique_ptr needs the complete Client to delete it. This is what closes the
// window and the connection.
CompositorToken::~CompositorToken() = default;

}  // namespace quovan::test::desktop
