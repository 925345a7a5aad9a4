#pragma once
// The window's only child, around the page. Normally it gives the page its own allocation. While
// it holds a size, the page gets at least that size, clipped by the window: the window may pass
// through a smaller size on its way to its frame (see GtkWindowImpl::mapAt) without the page
// laying out again at that size and showing a frame of it.

#include <gtk/gtk.h>

namespace quovan::gtk {

// A GtkBin; floating, like any new widget.
GtkWidget* pageHolderNew();
void pageHolderHold(GtkWidget* holder, int width, int height);
void pageHolderRelease(GtkWidget* holder);

}  // namespace quovan::gtk
