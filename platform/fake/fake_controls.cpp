// The recording buttons, title-bar accessory and status item.

#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <cstdio>

#include "platform/fake/fake_text.h"

namespace quovan::fake {

using namespace text;

FakeButton::FakeButton(FakePlatform& platform, std::string title, std::function<void()> action)
    : platform_(platform), title_(std::move(title)), action_(std::move(action)) {}

// The platform points at the newest button, so an older one that dies later must leave that
// pointer alone; without the comparison it would clear a live button's entry.
FakeButton::~FakeButton() {
    if (platform_.button == this) platform_.button = nullptr;
}

void FakeButton::setTitle(const std::string& title) {
    title_ = title;
    platform_.recorder.add("button.setTitle(" + quote(title) + ")");
}

// Unlike FakeApplication::isActive, this query leaves no line in the record.
std::string FakeButton::title() const {
    return title_;
}

void FakeButton::setBezelStyle(BezelStyle style) {
    platform_.recorder.add("button.setBezelStyle(" + std::to_string(static_cast<int>(style)) + ")");
}

void FakeButton::setToolTip(const std::string& text) {
    toolTip = text;
    platform_.recorder.add("button.setToolTip(" + quote(text) + ")");
}

void FakeButton::setFrame(Rect frame) {
    platform_.recorder.add("button.setFrame(" + describe(frame) + ")");
}

// An empty std::function throws when called, so a button made without an action ignores the click.
void FakeButton::click() const {
    if (action_) action_();
}

// The creation line is written here because FakePlatform::makeTitlebarAccessory adds none of its
// own; recording there as well would double it.
FakeTitlebarAccessory::FakeTitlebarAccessory(FakePlatform& platform, Rect viewFrame)
    : platform_(platform) {
    platform_.recorder.add("makeTitlebarAccessory(" + describe(viewFrame) + ")");
}

// The button is not kept, so the accessory puts no demand on its lifetime.
void FakeTitlebarAccessory::addSubview(Button&) {
    platform_.recorder.add("accessory.addSubview(button)");
}

void FakeTitlebarAccessory::setLayoutAttribute(TitlebarEnd end) {
    platform_.recorder.add("accessory.setLayoutAttribute(" + std::to_string(static_cast<int>(end)) +
                           ")");
}

// Status item

FakeStatusButton::FakeStatusButton(FakePlatform& platform) : platform_(platform) {}

bool FakeStatusButton::setImage(const std::string& symbolName,
                                const std::string& accessibilityDescription) {
    platform_.recorder.add("status.setImage(" + quote(symbolName) + ", " +
                           quote(accessibilityDescription) + ")");
    // The answer comes from the test's setting and not from the symbol name; the line above is
    // recorded even when the answer is false.
    return platform_.hasSymbolImages;
}

void FakeStatusButton::setImagePosition(ImagePosition position) {
    platform_.recorder.add("status.setImagePosition(" + std::to_string(static_cast<int>(position)) +
                           ")");
}

void FakeStatusButton::setAction(std::function<void(const Activation&)> action) {
    action_ = std::move(action);
    // Tests the member, since the parameter has been moved from and its state is no longer
    // specified.
    platform_.recorder.add("status.setAction(" + std::string(action_ ? "set" : "none") + ")");
}

void FakeStatusButton::setTitle(const std::string& text) {
    title = text;
    platform_.recorder.add("status.setTitle(" + quote(text) + ")");
}

void FakeStatusButton::setAvailability(bool isAvailable, const std::string& text) {
    available = isAvailable;
    note = text;
    platform_.recorder.add("status.setAvailability(" + flag(isAvailable) + ", " + quote(text) +
                           ")");
}

// Availability is not consulted: the action runs even after setAvailability(false, ...).
void FakeStatusButton::click(const Activation& activation) const {
    if (action_) action_(activation);
}

// Without a button, button() and fakeButton() both answer null, which lets a test take the core
// through that case.
FakeStatusItem::FakeStatusItem(FakePlatform& platform, bool withButton) : platform_(platform) {
    if (withButton) button_ = std::make_unique<FakeStatusButton>(platform);
}

// Same guard as in ~FakeButton: a newer status item keeps its entry when an older one goes.
FakeStatusItem::~FakeStatusItem() {
    if (platform_.statusItem == this) platform_.statusItem = nullptr;
}

StatusButton* FakeStatusItem::button() {
    return button_.get();
}

// Only stores the callback, replacing an earlier one; nothing is reported until a test calls
// reportHosts.
void FakeStatusItem::observeHosts(std::function<void(bool)> changed) {
    hostsChanged_ = std::move(changed);
    platform_.recorder.add("statusItem.observeHosts()");
}

void FakeStatusItem::reportHosts(bool shown) const {
    if (hostsChanged_) hostsChanged_(shown);
}

}  // namespace quovan::fake
