#pragma once
// Owning handles for the GLib objects the backend keeps: each frees its object exactly once.

#include <glib-object.h>

#include <utility>

namespace quovan::gtk {

// Holds one reference to a GObject.
template <typename T>
class GObjectPtr {
  public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (a "transfer full" return value).
    explicit GObjectPtr(T* owned) : p_(owned) {}
    ~GObjectPtr() { reset(); }
    GObjectPtr(const GObjectPtr& other) : p_(other.p_) {
        if (p_) g_object_ref(p_);
    }
    GObjectPtr& operator=(const GObjectPtr& other) {
        GObjectPtr(other).swap(*this);
        return *this;
    }
    GObjectPtr(GObjectPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        GObjectPtr(std::move(other)).swap(*this);
        return *this;
    }
    // Adds a reference of our own to an object someone else owns ("transfer none").
    static GObjectPtr retain(T* borrowed) {
        if (borrowed) g_object_ref(borrowed);
        return GObjectPtr(borrowed);
    }
    // Sinks a floating reference (fresh widgets), so that we own one for sure.
    static GObjectPtr sink(T* floating) {
        if (floating) g_object_ref_sink(floating);
        return GObjectPtr(floating);
    }
    void reset() {
        if (p_) g_object_unref(std::exchange(p_, nullptr));
    }
    void swap(GObjectPtr& other) noexcept { std::swap(p_, other.p_); }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T* p_ = nullptr;
};

// An error out-parameter that frees itself.
class GErrorPtr {
  public:
    GErrorPtr() = default;
    ~GErrorPtr() { g_clear_error(&e_); }
    GErrorPtr(const GErrorPtr&) = delete;
    GErrorPtr& operator=(const GErrorPtr&) = delete;
    GError** out() {
        g_clear_error(&e_);
        return &e_;
    }
    GError* get() const { return e_; }
    explicit operator bool() const { return e_ != nullptr; }

  private:
    GError* e_ = nullptr;
};

// A signal handler that is disconnected when the holder goes away, so that no callback reaches a
// destroyed C++ object.
class SignalConnection {
  public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, const char* signal, GCallback callback, gpointer data,
                     GConnectFlags flags = GConnectFlags(0))
        : instance_(G_OBJECT(instance)),
          id_(g_signal_connect_data(instance, signal, callback, data, nullptr, flags)) {
        g_object_add_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
    }
    ~SignalConnection() { disconnect(); }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    SignalConnection(SignalConnection&& other) noexcept { *this = std::move(other); }
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            if (other.instance_) {
                g_object_remove_weak_pointer(other.instance_,
                                             reinterpret_cast<gpointer*>(&other.instance_));
                instance_ = std::exchange(other.instance_, nullptr);
                g_object_add_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
            }
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    void disconnect() {
        if (instance_) {
            g_object_remove_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
            if (id_ != 0) g_signal_handler_disconnect(instance_, id_);
        }
        instance_ = nullptr;
        id_ = 0;
    }

  private:
    GObject* instance_ = nullptr;
    gulong id_ = 0;
};

// A main-loop source removed when the holder goes away.
class SourceId {
  public:
    SourceId() = default;
    explicit SourceId(guint id) : id_(id) {}
    ~SourceId() { reset(); }
    SourceId(const SourceId&) = delete;
    SourceId& operator=(const SourceId&) = delete;
    SourceId(SourceId&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    SourceId& operator=(SourceId&& other) noexcept {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    void reset() {
        if (id_ != 0) g_source_remove(std::exchange(id_, 0));
    }
    // The source ended on its own (its callback answered G_SOURCE_REMOVE).
    void forget() { id_ = 0; }
    explicit operator bool() const { return id_ != 0; }

  private:
    guint id_ = 0;
};

}  // namespace quovan::gtk
