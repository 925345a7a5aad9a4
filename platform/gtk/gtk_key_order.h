#pragma once
// Keys reach the page before the menu's shortcuts, as in a browser. GTK offers a key to the
// window's accelerators first and to the focused widget only after; while the page has the focus,
// the web view gets it first instead, and a shortcut runs only for a key the page left unhandled.

#include <gtk/gtk.h>

#include "platform/gtk/gobject_ptr.h"

namespace quovan::gtk {

class PageFirstKeys {
  public:
    explicit PageFirstKeys(GtkWindow* window);
    PageFirstKeys(const PageFirstKeys&) = delete;
    PageFirstKeys& operator=(const PageFirstKeys&) = delete;

  private:
    static gboolean onKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer);

    SignalConnection pressed_;
};

}  // namespace quovan::gtk
