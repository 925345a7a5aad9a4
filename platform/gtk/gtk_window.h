#pragma once
// The main window: a GtkApplicationWindow with a header bar (title, menu button, accessories).
// Its frame is the whole window including the header bar, in root-window coordinates.

#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/ui.h"

namespace quovan::gtk {

class GtkApp;
class GtkWebViewImpl;

class GtkWindowImpl final : public platform::Window {
  public:
    GtkWindowImpl(GtkApp& app, platform::Rect contentRect, unsigned styleMask,
                  std::string stateFile);
    ~GtkWindowImpl() override;
    GtkWindowImpl(const GtkWindowImpl&) = delete;
    GtkWindowImpl& operator=(const GtkWindowImpl&) = delete;

    void setTitle(const std::string& title) override;
    void setTitlebarAppearsTransparent(bool transparent) override;
    void setContentView(platform::WebView& view) override;
    void setReleasedWhenClosed(bool released) override;
    void center() override;
    void setFrameAutosaveName(const std::string& name) override;
    void setCollectionBehavior(unsigned behavior) override;
    void addTitlebarAccessory(platform::TitlebarAccessory& accessory) override;
    void makeKeyAndOrderFront() override;
    bool isVisible() const override;
    bool isKeyWindow() const override;

    platform::Rect frame() const override;
    void setFrame(platform::Rect frame, bool display, bool animate) override;
    void setLevel(platform::WindowLevel level) override;
    std::optional<platform::Screen> screen() const override;

    void performWindowDrag(const platform::PressEvent& event) override;
    void performZoom() override;
    void performMiniaturize() override;
    bool respondsToZoomFill() const override;
    void performZoomFill() override;

    void beginOpenPanel(const platform::OpenPanelOptions& options,
                        std::function<void(int, std::vector<std::string>)> done) override;
    void beginAlert(const platform::AlertSpec& alert, std::function<void(int)> done) override;

    GtkWindow* native() const { return GTK_WINDOW(window_); }
    GtkWebViewImpl* content() const { return content_; }
    // The content view is going away before the window.
    void forgetContent(GtkWebViewImpl* view) {
        if (content_ == view) content_ = nullptr;
    }
    void setMenu(GMenuModel* menu);
    void hide();
    void close();
    // Writes the frame under the autosave name now (the app is quitting).
    void saveFrame();

  private:
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onConfigure(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
    double headerHeight() const;
    struct Decorations {
        double left, top, horizontal, vertical;
    };
    Decorations decorations() const;
    // GTK's own terms: the position and the size of the content.
    platform::Rect placement() const;
    void place(platform::Rect placement);

    GtkApp& app_;
    GtkWidget* window_ = nullptr;  // owned by GTK's toplevel list; destroyed with us
    GtkWidget* header_ = nullptr;
    GtkWidget* menuButton_ = nullptr;
    GtkWebViewImpl* content_ = nullptr;
    std::string stateFile_;
    std::string autosaveName_;
    bool iconified_ = false;
    bool maximized_ = false;
    bool shown_ = false;
    SourceId saveSoon_;
    SignalConnection deleted_;
    SignalConnection configured_;
    SignalConnection stateChanged_;
};

// The screen of a monitor: its whole area and its work area.
platform::Screen screenOf(GdkMonitor* monitor);

}  // namespace quovan::gtk
