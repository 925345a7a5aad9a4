#pragma once
// The main window: a GtkApplicationWindow with a header bar (title, menu button, accessories).
// Its frame is what the user sees, the header bar and the page, in root-window coordinates; GTK's
// invisible shadow margins around it are never part of it. Where the display does not tell
// positions (Wayland), only sizes and the maximized state are carried out and remembered.

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/rules/window_placement.h"
#include "platform/gtk/window/configure_notice.h"
#include "platform/gtk/window/page_keys.h"
#include "platform/ui.h"

namespace quovan::gtk {

class GtkApp;
class GtkWebViewImpl;
class LayerPanel;

class GtkWindowImpl final : public platform::Window {
  public:
    // `panelWidth`: the narrow panel's, to know a saved frame that is the panel.
    GtkWindowImpl(GtkApp& app, platform::Rect contentRect, platform::WindowStyleMask style,
                  std::string stateFile, double panelWidth);
    ~GtkWindowImpl() override;
    GtkWindowImpl(const GtkWindowImpl&) = delete;
    GtkWindowImpl& operator=(const GtkWindowImpl&) = delete;

    void setTitle(const std::string& title) override;
    void setTitlebarAppearsTransparent(bool transparent) override;
    void setContentView(platform::WebView& view) override;
    void setReleasedWhenClosed(bool released) override;
    void center() override;
    void setFrameAutosaveName(const std::string& name) override;
    void setCollectionBehavior(platform::CollectionBehaviors behavior) override;
    void addTitlebarAccessory(platform::TitlebarAccessory& accessory) override;
    void makeKeyAndOrderFront(const platform::Activation& activation) override;
    void orderOut() override { hide(); }
    bool isVisible() const override;
    bool isKeyWindow() const override;

    platform::Rect frame() const override;
    void setFrame(platform::Rect frame, bool display, bool animate) override;
    void setLevel(platform::WindowLevel level) override;
    void setRole(platform::WindowRole role) override;
    std::optional<platform::Screen> screen() const override;

    void performWindowDrag(const platform::PressEvent& event) override;
    void performZoom() override;
    void performMiniaturize() override;
    bool respondsToZoomFill() const override;
    void performZoomFill() override;

    void beginOpenPanel(const platform::OpenPanelOptions& options,
                        std::function<void(int, std::vector<std::string>)> done) override;
    void beginAlert(const platform::AlertSpec& alert, std::function<void(int)> done) override;

    // The toplevel the user sees now: the main window, or the edge panel while it stands in.
    GtkWindow* native() const;
    GtkWebViewImpl* content() const { return content_; }
    // The content view is going away before the window.
    void forgetContent(GtkWebViewImpl* view) {
        if (content_ == view) content_ = nullptr;
    }
    void setMenu(GMenuModel* menu);
    // The menu's actions live on every toplevel of ours, so their shortcuts work in the panel too.
    void addAction(GAction* action);
    void removeAction(const char* name);
    void hide();
    // Closing (the close button, Close, Hide): the app decides how the window goes out of sight.
    void close();
    // Writes the frame under the autosave name now (the app is quitting).
    void saveFrame();

  private:
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onConfigure(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
    GtkWindow* mainWindow() const { return GTK_WINDOW(window_); }
    bool positionsKnown() const;
    // The monitors and work areas, for the decisions of window_placement.
    ScreenLayout layout() const;
    WindowState state() const;
    // Carries out where the window opens (before it first shows).
    void openWith(const Opening& opening);
    double headerHeight() const;
    // The visible window: from the widgets' allocations where the window is mapped.
    platform::Rect visibleFrame() const;
    void showFirstTime();
    // Shows the window at a frame, past window managers that maximize large windows as they map.
    void mapAt(platform::Rect frame, bool exactly, bool firstTime);
    // `exactly`: the visible frame must come out as asked, border included (checked once it
    // settles); otherwise the page and header bar take the size and any border comes on top.
    void placeNormal(platform::Rect frame, bool exactly = true);
    void measureChrome();
    void applyFrame(platform::Rect frame);
    void correctPlacement();
    // Layer-shell desktops carry out a frame and a level together, once both are known.
    bool usesLayerPanel() const;
    void scheduleApply();
    void applyPending();
    void enterPanel(platform::Rect frame);
    void leavePanel();
    // The menu button and the accessories go where the header bar the user sees is.
    void moveHeaderChildren(GtkHeaderBar* to);
    void addOpenMenuAction();
    void openMenu();

    GtkApp& app_;
    GtkWidget* window_ = nullptr;  // owned by GTK's toplevel list; destroyed with us
    GtkWidget* header_ = nullptr;
    GtkWidget* holder_ = nullptr;  // the window's child, around the page (window/page_holder)
    GtkWidget* menuButton_ = nullptr;
    std::vector<std::pair<GtkWidget*, bool>> accessories_;  // widget, packed at the end
    GtkWebViewImpl* content_ = nullptr;
    std::vector<GObjectPtr<GAction>> actions_;
    std::string title_;
    std::string stateFile_;
    std::string autosaveName_;
    platform::Size page_;  // the page's size asked for at first
    double panelWidth_ = 0;
    bool iconified_ = false;
    bool maximized_ = false;
    bool shown_ = false;
    bool maximizeAsked_ = false;  // the app itself maximized the window
    // Taken out of sight (hidden or minimized) before it ever showed: a start at login.
    bool outOfSightStart_ = false;

    // The frame the window opens with (centred, or saved), where positions are known.
    std::optional<platform::Rect> intendedFrame_;
    bool intendedExactly_ = false;  // a saved frame, rather than the page's size
    // The last frame the window had while it was neither maximized nor iconified.
    std::optional<platform::Rect> normalFrame_;
    // Where the window stood when it was hidden: GTK forgets it, and it comes back there.
    std::optional<platform::Rect> hiddenFrame_;
    // A frame asked for while the window was maximized: placed once it no longer is.
    std::optional<platform::Rect> afterUnmaximize_;
    // Left for a frame the core asked for: the maximized frame, and the normal one under it. A
    // later request for that same frame maximizes the window again.
    std::optional<platform::Rect> maximizedFrame_;
    std::optional<platform::Rect> normalUnderMaximized_;
    bool maximizeWhenSettled_ = false;
    // The visible frame less GTK's position and content size: the header bar and any border.
    struct Chrome {
        double x, y, width, height;
    };
    std::optional<Chrome> chrome_;
    // Window managers may adjust a placement (borders, constraints): checked once, when it settles.
    std::optional<platform::Rect> target_;
    SourceId correctSoon_;
    ConfigureNotice configureNotice_;

    // While the window is the narrow panel: the full window it expands to, which is what is saved.
    std::optional<FullWindow> beforePanel_;

    std::unique_ptr<LayerPanel> panel_;
    bool inPanel_ = false;
    platform::Rect panelFrame_;
    platform::WindowRole role_ = platform::WindowRole::full;
    std::optional<platform::Rect> requested_;
    SourceId applySoon_;

    SourceId saveSoon_;
    SignalConnection deleted_;
    SignalConnection configured_;
    SignalConnection stateChanged_;
    SignalConnection pressed_;
    SignalConnection openMenu_;
    std::optional<PageFirstKeys> keys_;
};

// The screen of a monitor: its whole area and its work area.
platform::Screen screenOf(GdkMonitor* monitor);

}  // namespace quovan::gtk
