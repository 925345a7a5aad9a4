/*
 * Defines a bin widget whose size_allocate override can give its child more room than the bin
 * itself received. Hold and release only change the stored size and flag, then queue a resize, so
 * the child sees the difference at the next layout pass.
 */
#include "platform/gtk/window/page_holder.h"

#include <algorithm>

namespace quovan::gtk {

namespace {

struct QuovanPageHolder {
    GtkBin parent;
    int width;
    int height;
    gboolean holding;
};

struct QuovanPageHolderClass {
    GtkBinClass parent;
};

G_DEFINE_TYPE(QuovanPageHolder, quovan_page_holder, GTK_TYPE_BIN)

QuovanPageHolder* holderOf(GtkWidget* widget) {
    return G_TYPE_CHECK_INSTANCE_CAST(widget, quovan_page_holder_get_type(), QuovanPageHolder);
}

// The holder records the allocation as given; only the child's copy grows, each axis by itself.
// Holding 400 by 600 inside 300 by 700 gives the child 400 by 700.
void pageHolderSizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
    gtk_widget_set_allocation(widget, allocation);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (child == nullptr || !gtk_widget_get_visible(child)) return;
    GtkAllocation given = *allocation;
    const QuovanPageHolder* holder = holderOf(widget);
    if (holder->holding) {
        given.width = std::max(given.width, holder->width);
        given.height = std::max(given.height, holder->height);
    }
    gtk_widget_size_allocate(child, &given);
}

void quovan_page_holder_class_init(QuovanPageHolderClass* klass) {
    GTK_WIDGET_CLASS(klass)->size_allocate = pageHolderSizeAllocate;
}

void quovan_page_holder_init(QuovanPageHolder* holder) {
    // Without a GdkWindow of its own, the child's allocation keeps the holder's x and y unchanged.
    gtk_widget_set_has_window(GTK_WIDGET(holder), FALSE);
    holder->holding = FALSE;
}

}  // namespace

GtkWidget* pageHolderNew() {
    return GTK_WIDGET(g_object_new(quovan_page_holder_get_type(), nullptr));
}

void pageHolderHold(GtkWidget* holder, int width, int height) {
    QuovanPageHolder* h = holderOf(holder);
    h->width = width;
    h->height = height;
    h->holding = TRUE;
    gtk_widget_queue_resize(holder);
}

void pageHolderRelease(GtkWidget* holder) {
    QuovanPageHolder* h = holderOf(holder);
    // A release with nothing held queues no layout.
    if (!h->holding) return;
    h->holding = FALSE;
    gtk_widget_queue_resize(holder);
}

}  // namespace quovan::gtk
