#pragma once
// The app's own page in the window while the hub cannot be shown: a picture, a heading, what
// failed, when the next try comes (counted down) and one button. Native widgets on the window's
// own background, so it follows the desktop's theme, light or dark, and shows even when the
// page's process is hung or gone, where a page of HTML never would. Whatever the notice, its
// button takes the keyboard's focus as it appears, and a screen reader reads it as a heading, a
// sentence and that button.

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/web.h"

namespace quovan::gtk {

class PageNoticeView {
  public:
    PageNoticeView();
    ~PageNoticeView();
    PageNoticeView(const PageNoticeView&) = delete;
    PageNoticeView& operator=(const PageNoticeView&) = delete;

    GtkWidget* widget() const { return root_.get(); }
    void show(const platform::PageNotice& notice);
    // Out of view: the countdown stops.
    void hidden();

  private:
    static void onClicked(GtkButton*, gpointer self);
    static void onMapped(GtkWidget*, gpointer self);
    void describeForScreenReaders();
    void updateCountdown();
    void takeFocus();

    GObjectPtr<GtkWidget> root_;
    GtkWidget* image_ = nullptr;
    GtkWidget* title_ = nullptr;
    GtkWidget* message_ = nullptr;
    GtkWidget* next_ = nullptr;
    GtkWidget* button_ = nullptr;
    std::function<void()> action_;
    bool trying_ = false;
    std::string nextTryNote_;  // said where no countdown runs
    gint64 deadline_ = 0;      // of the next try, on the monotonic clock (µs); 0: none
    SourceId tick_;
    bool shown_ = false;
    bool focusWhenMapped_ = false;  // the notice appeared: its button takes the focus once seen
    SignalConnection clicked_;
    SignalConnection mapped_;
};

// The icon of the desktop's theme for a symbol the core names on the notice.
const char* noticeIconFor(const std::string& symbolName);

}  // namespace quovan::gtk
