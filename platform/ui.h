#pragma once
// The native objects the core drives: application, window, title-bar button, status item, menu,
// timer, screens and panels. The core makes every decision; an implementation only carries out.
// Implementations: platform/gtk (GTK 3) and platform/fake (records every call, for tests).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/activation.h"
#include "platform/flags.h"
#include "platform/geometry.h"

namespace quovan::platform {

class Window;

// A press as the overlay sees it. `location` is in the coordinates of the overlay's superview;
// the rest lets the platform start a real window move from the same press.
struct PressEvent {
    Point location;
    int clickCount = 1;
    int button = 1;
    double rootX = 0;
    double rootY = 0;
    unsigned time = 0;
};

// A transparent view over the web view that may claim presses (the title strips).
class Overlay {
  public:
    virtual ~Overlay() = default;
    // Called by the view it is added to; `window` is the window that view is in (may be null).
    virtual void didMoveToSuperview(bool hasSuperview, Window* window) = 0;
    virtual void setFrame(Rect frame) = 0;
    // True when the overlay takes the press at `pointInSuperview`; otherwise it reaches the page.
    virtual bool hitTest(Point pointInSuperview) const = 0;
    virtual void mouseDown(const PressEvent& event) = 0;
};

enum class WindowLevel { normal = 0, floating = 3 };

struct Screen {
    Rect frame;
    Rect visibleFrame;  // without panels and docks: the work area
    friend bool operator==(const Screen&, const Screen&) = default;
};

// What a window is made with.
enum class WindowStyle : unsigned {
    titled = 0x1,
    closable = 0x2,
    miniaturizable = 0x4,
    resizable = 0x8,
    fullSizeContentView = 0x8000,  // the content reaches under the title bar
};
using WindowStyleMask = Flags<WindowStyle>;
constexpr WindowStyleMask operator|(WindowStyle a, WindowStyle b) {
    return WindowStyleMask(a) | b;
}

// How a window takes part in the desktop's spaces and full screen.
enum class CollectionBehavior : unsigned {
    moveToActiveSpace = 0x2,   // comes to the active space when activated
    fullScreenPrimary = 0x80,  // can become a full-screen window of its own
};
using CollectionBehaviors = Flags<CollectionBehavior>;
constexpr CollectionBehaviors operator|(CollectionBehavior a, CollectionBehavior b) {
    return CollectionBehaviors(a) | b;
}

// The look of a button.
enum class BezelStyle : int {
    recessed = 13,  // the quiet look of an accessory bar
};

// Where a title-bar accessory stands.
enum class TitlebarEnd : int {
    leading = 5,   // the start of the title bar (the left end in left-to-right layouts)
    trailing = 6,  // its end, beside the window's buttons
};

// Where a button's image stands against its title.
enum class ImagePosition : int {
    leading = 7,  // before the title
};

// How wide a status item is.
enum class StatusItemLength : int {
    variable = -1,  // as wide as its image and title need
};

// What the window is: the full window, or the narrow panel at a screen's edge. Said before the
// frame and level that go with it, so that no platform has to tell the panel from a window that
// only floats.
enum class WindowRole { full, panel };

class Button {
  public:
    virtual ~Button() = default;
    virtual void setTitle(const std::string& title) = 0;
    virtual std::string title() const = 0;
    virtual void setBezelStyle(BezelStyle style) = 0;
    virtual void setToolTip(const std::string& toolTip) = 0;
    virtual void setFrame(Rect frame) = 0;
};

// A view shown inside the window's title bar.
class TitlebarAccessory {
  public:
    virtual ~TitlebarAccessory() = default;
    virtual void addSubview(Button& button) = 0;
    virtual void setLayoutAttribute(TitlebarEnd end) = 0;
};

class WebView;

struct AlertSpec {
    std::string messageText;
    std::vector<std::string> buttons;  // empty: the platform's single default button
};
inline constexpr int kModalResponseOK = 1;
inline constexpr int kAlertFirstButtonReturn = 1000;

struct OpenPanelOptions {
    bool allowsMultipleSelection = false;
    bool canChooseDirectories = false;
};

class Window {
  public:
    virtual ~Window() = default;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setTitlebarAppearsTransparent(bool transparent) = 0;
    virtual void setContentView(WebView& view) = 0;
    virtual void setReleasedWhenClosed(bool released) = 0;
    virtual void center() = 0;
    // Restores a frame saved under the name, if any, and saves the frame under it from now on.
    virtual void setFrameAutosaveName(const std::string& name) = 0;
    virtual void setCollectionBehavior(CollectionBehaviors behavior) = 0;
    virtual void addTitlebarAccessory(TitlebarAccessory& accessory) = 0;
    // Shows the window (or the panel, as it is) in front with the keyboard, with the user's act
    // where there is one.
    virtual void makeKeyAndOrderFront(const Activation& activation) = 0;
    // Takes the window out of sight, keeping it; makeKeyAndOrderFront brings it back.
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isKeyWindow() const = 0;

    virtual Rect frame() const = 0;
    virtual void setFrame(Rect frame, bool display, bool animate) = 0;
    virtual void setLevel(WindowLevel level) = 0;
    virtual void setRole(WindowRole role) = 0;
    virtual std::optional<Screen> screen() const = 0;  // the screen the window is on, if any

    virtual void performWindowDrag(const PressEvent& event) = 0;
    virtual void performZoom() = 0;
    // Minimizes the window; one out of sight, or not shown yet, goes straight to the taskbar.
    virtual void performMiniaturize() = 0;
    virtual bool respondsToZoomFill() const = 0;
    virtual void performZoomFill() = 0;

    // Sheets: `done` runs when the user ends them.
    virtual void beginOpenPanel(
        const OpenPanelOptions& options,
        std::function<void(int response, std::vector<std::string> urls)> done) = 0;
    virtual void beginAlert(const AlertSpec& alert, std::function<void(int response)> done) = 0;
};

class StatusButton {
  public:
    virtual ~StatusButton() = default;
    // Answers false when the platform has no such symbol (the button then has no image).
    virtual bool setImage(const std::string& symbolName,
                          const std::string& accessibilityDescription) = 0;
    virtual void setImagePosition(ImagePosition position) = 0;
    // `action` runs on a click, with the token the status area handed over for it, if any.
    virtual void setAction(std::function<void(const Activation& activation)> action) = 0;
    virtual void setTitle(const std::string& title) = 0;
    // Whether the hub can be shown. An unavailable hub is told apart from one with nothing unread:
    // the button takes its own picture and says `note` (e.g. "offline") beside the app's name.
    // Available until told otherwise.
    virtual void setAvailability(bool available, const std::string& note) = 0;
};

class StatusItem {
  public:
    virtual ~StatusItem() = default;
    virtual StatusButton* button() = 0;  // may be absent
    // `changed` hears whether the desktop has a status area that shows the item: once that is
    // known, and again whenever it changes (status areas come and go while the app runs).
    virtual void observeHosts(std::function<void(bool shown)> changed) = 0;
};

// The modifiers of a menu key equivalent. Command is the platform's main shortcut modifier
// (Control on Linux).
enum class KeyModifier : unsigned long {
    shift = 0x20000,
    command = 0x100000,
};
using KeyModifiers = Flags<KeyModifier>;
constexpr KeyModifiers operator|(KeyModifier a, KeyModifier b) {
    return KeyModifiers(a) | b;
}

struct Menu;

struct MenuItem {
    bool separator = false;
    std::string title;
    std::string action;  // the action's name, e.g. "terminate:" or "toggleCollapse"
    std::string keyEquivalent;
    KeyModifiers modifierMask = KeyModifier::command;
    // Set for items aimed at the app; empty items go to the platform's own handling of `action`
    // (the application, the focused page element or the key window).
    std::function<void()> target;
    std::shared_ptr<Menu> submenu;
    // Set for an item with a check mark: whether it is checked (Application::setMenuItemState
    // changes it later).
    std::optional<bool> state;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() = 0;
    // The app was opened again (a second start, the launcher), with the token of that start if
    // the launcher gave one.
    virtual bool applicationShouldHandleReopen(bool hasVisibleWindows,
                                               const Activation& activation) = 0;
    // The user closed or hid the window (its close button, Close, Hide): the delegate decides
    // how it goes out of sight.
    virtual void windowShouldClose() = 0;
};

class Application {
  public:
    virtual ~Application() = default;
    virtual void setDelegate(ApplicationDelegate* delegate) = 0;
    virtual void setActivationPolicyRegular() = 0;
    // Runs the event loop until the application quits; answers the exit status.
    virtual int run() = 0;
    virtual void activateIgnoringOtherApps(bool ignore) = 0;
    virtual bool isActive() const = 0;
    virtual void setMainMenu(const Menu& menu) = 0;
    // Checks or unchecks the main menu's item of that action.
    virtual void setMenuItemState(const std::string& action, bool on) = 0;
    // The launcher (dock) icon's badge: the count it shows, or nothing to remove it.
    virtual void setDockBadge(std::optional<std::int64_t> count) = 0;
    // The app's own windows and its page in the dark or the light variant of the desktop's style;
    // none: as the toolkit chose before the app said anything.
    virtual void setPrefersDarkStyle(std::optional<bool> dark) = 0;
};

class Timer {
  public:
    virtual ~Timer() = default;
};

// What the system tells about the computer's situation.
class SystemObserver {
  public:
    virtual ~SystemObserver() = default;
    // The network changed; `available`: the system has a network to reach hosts through.
    virtual void networkAvailabilityChanged(bool available) = 0;
    // The computer woke from sleep.
    virtual void systemDidWake() = 0;
};

// What the desktop says about the colour scheme the user chose, source by source, as read. The
// core decides what the app follows (shell/appearance.h).
struct AppearanceReport {
    // The Settings portal's org.freedesktop.appearance color-scheme (0 no preference, 1 dark,
    // 2 light); absent while it has not answered, or where no portal answers.
    std::optional<unsigned> portalColorScheme;
    // GNOME's org.gnome.desktop.interface color-scheme ("default", "prefer-dark", "prefer-light"),
    // where that setting is installed.
    std::optional<std::string> gnomeColorScheme;
    // The theme the user named for the app's toolkit (GTK_THEME), when set and not empty.
    std::optional<std::string> userTheme;
    friend bool operator==(const AppearanceReport&, const AppearanceReport&) = default;
};

class AppearanceObserver {
  public:
    virtual ~AppearanceObserver() = default;
    virtual void appearanceChanged(const AppearanceReport& report) = 0;
};

// A notice of the app's own on the desktop (not one of the page's), with buttons.
struct DesktopNotice {
    std::string title;
    std::string body;  // plain text
    struct Action {
        std::string id;     // "default": activating the notice itself
        std::string label;  // shown on the button
    };
    std::vector<Action> actions;
};

class WebView;
struct WebViewConfiguration;

// Makes the native objects.
class Platform {
  public:
    virtual ~Platform() = default;
    virtual Application& application() = 0;
    virtual std::unique_ptr<WebView> makeWebView(Rect frame,
                                                 const WebViewConfiguration& configuration) = 0;
    virtual std::unique_ptr<Window> makeWindow(Rect contentRect, WindowStyleMask style) = 0;
    virtual std::unique_ptr<Button> makeButton(const std::string& title,
                                               std::function<void()> action) = 0;
    virtual std::unique_ptr<TitlebarAccessory> makeTitlebarAccessory(Rect viewFrame) = 0;
    virtual std::unique_ptr<StatusItem> makeStatusItem(StatusItemLength length) = 0;
    virtual std::optional<Screen> mainScreen() const = 0;
    // Fires every `seconds` on the main loop until the returned timer goes away.
    virtual std::unique_ptr<Timer> scheduleRepeatingTimer(double seconds,
                                                          std::function<void()> fire) = 0;
    // Fires once after `seconds` on the main loop, unless the returned timer goes first.
    virtual std::unique_ptr<Timer> scheduleTimer(double seconds, std::function<void()> fire) = 0;
    // Tells `observer` of network changes and wake-ups from now on; null stops telling. Only one
    // observer at a time.
    virtual void observeSystem(SystemObserver* observer) = 0;
    // Tells `observer` what the desktop says about its colour scheme: once at once with what is
    // known without waiting, then on every change (the portal's first answer too). Null stops.
    virtual void observeAppearance(AppearanceObserver* observer) = 0;
    // The user's choice for a setting of the desktop, by name (e.g. "AppleActionOnDoubleClick").
    virtual std::optional<std::string> userDefaultString(const std::string& key) const = 0;
    // Hands a URL to the system's default application for its scheme.
    virtual void openUrl(const std::string& url) = 0;
    virtual std::optional<std::string> downloadsDirectory() const = 0;
    // The user's folder of settings files (on Linux $XDG_CONFIG_HOME, else ~/.config).
    virtual std::optional<std::string> configDirectory() const = 0;
    // The running program's own file as the system reads it (after the file was replaced under
    // the running program, Linux reads its old path with " (deleted)" added).
    virtual std::optional<std::string> executablePath() const = 0;
    // The launchers the desktop keeps pinned (GNOME's favourite apps), as desktop ids in their
    // order; nothing where the desktop keeps no such list that the app can read.
    virtual std::optional<std::vector<std::string>> pinnedLaunchers() const = 0;
    virtual void setPinnedLaunchers(const std::vector<std::string>& ids) = 0;
    // Shows the notice on the desktop; `activated` gets the id of the action the user chose (at
    // most once), with the token of that click where the notification service sent one. Nothing
    // happens where the desktop shows no notices.
    using NoticeChosen =
        std::function<void(const std::string& action, const Activation& activation)>;
    virtual void showNotice(const DesktopNotice& notice, NoticeChosen activated) = 0;
    // Opens a file with the user's default application for its type.
    virtual void openFile(const std::string& path) = 0;
    // Shows the file selected in the user's file manager, or else its folder.
    virtual void showInFolder(const std::string& path) = 0;
    // A clock that only moves forward, for spacing decisions in time.
    virtual std::chrono::steady_clock::time_point now() const = 0;
    // The dictionaries the page's spell checker can check with, by the names it knows them by
    // ("de_DE", "en_US"), in a stable order; asked once, at launch.
    virtual std::vector<std::string> spellingDictionaries() const = 0;
    // The languages of the user's locale, best first, named as dictionaries are ("de_DE", "fr");
    // none for a locale without a language (C).
    virtual std::vector<std::string> localeLanguages() const = 0;
};

}  // namespace quovan::platform
