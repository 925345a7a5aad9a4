#include "platform/gtk/rules/key_route.h"

#include <limits>

namespace quovan::gtk {

KeyWay KeyRoute::arrive(const KeyStroke& stroke, bool responsive) {
    for (auto it = keys_.begin(); it != keys_.end(); ++it) {
        if (!(it->stroke == stroke)) continue;
        const bool performed = it->performed;
        forgetUpTo(it->id);
        return performed ? KeyWay::returnedPerformed : KeyWay::returned;
    }
    // Releases keep GTK's own way (the focused widget first): WebKit sends them to the page in turn
    // with the presses, and they have no shortcut.
    if (stroke.kind == KeyStroke::Kind::press && !(running_ && responsive)) {
        return KeyWay::shortcutsFirst;
    }
    return KeyWay::pageFirst;
}

std::optional<KeyId> KeyRoute::sent(const KeyStroke& stroke, Moment now) {
    if (!running_) return std::nullopt;
    keys_.push_back({++lastId_, stroke, now});
    return lastId_;
}

std::optional<KeyId> KeyRoute::takeProbe() {
    if (!running_ || keys_.empty() || probed_ == keys_.front().id) return std::nullopt;
    probed_ = keys_.front().id;
    return probed_;
}

void KeyRoute::probeAnswered(KeyId key) {
    if (probed_ == key) probed_ = 0;
    forgetUpTo(key);
}

std::vector<KeyId> KeyRoute::probeCancelled(KeyId key, Moment now) {
    if (probed_ == key) probed_ = 0;
    return performUnanswered(key, true, now);
}

std::vector<KeyId> KeyRoute::notResponding(Moment now) {
    return performUnanswered(std::numeric_limits<KeyId>::max(), false, now);
}

std::vector<KeyId> KeyRoute::processEnded(Moment now) {
    running_ = false;
    return performUnanswered(std::numeric_limits<KeyId>::max(), true, now);
}

bool KeyRoute::holds(KeyId key) const {
    for (const auto& held : keys_) {
        if (held.id == key) return true;
    }
    return false;
}

std::vector<KeyId> KeyRoute::performUnanswered(KeyId last, bool forget, Moment now) {
    std::vector<KeyId> due;
    for (auto& key : keys_) {
        if (key.id > last) break;
        if (key.performed || key.stroke.kind != KeyStroke::Kind::press) continue;
        key.performed = true;
        if (now - key.sentAt < kStale) due.push_back(key.id);
    }
    if (forget) forgetUpTo(last);
    return due;
}

void KeyRoute::forgetUpTo(KeyId last) {
    // A probe still on its way for a key gone stands for no key held: the next key gets its own.
    while (!keys_.empty() && keys_.front().id <= last) keys_.pop_front();
}

}  // namespace quovan::gtk
