#include "platform/gtk/window/titlebar.h"

#include "platform/gtk/rules/shortcuts.h"

namespace quovan::gtk {

GtkButtonImpl::GtkButtonImpl(const std::string& title, std::function<void()> action)
    : button_(GObjectPtr<GtkWidget>::sink(gtk_button_new_with_label(title.c_str()))),
      action_(std::move(action)),
      clicked_(button_.get(), "clicked", G_CALLBACK(onClicked), this) {
    gtk_widget_set_valign(widget(), GTK_ALIGN_CENTER);
    // Tab reaches it, and the focus shows there; a click leaves the keys with the page.
    gtk_widget_set_focus_on_click(widget(), FALSE);
}

void GtkButtonImpl::onClicked(GtkButton*, gpointer self) {
    auto* button = static_cast<GtkButtonImpl*>(self);
    if (button->action_) button->action_();
}

void GtkButtonImpl::setTitle(const std::string& title) {
    gtk_button_set_label(GTK_BUTTON(widget()), title.c_str());
}

std::string GtkButtonImpl::title() const {
    const char* label = gtk_button_get_label(GTK_BUTTON(widget()));
    return label ? label : "";
}

// The recessed accessory style is the header bar's own flat button look.
// The header bar gives its buttons the desktop's own look.
void GtkButtonImpl::setBezelStyle(platform::BezelStyle) {}

void GtkButtonImpl::setToolTip(const std::string& toolTip) {
    gtk_widget_set_tooltip_text(widget(), linuxShortcutText(toolTip).c_str());
}

// The header bar lays its children out; the margins the core asks for become widget margins.
void GtkButtonImpl::setFrame(platform::Rect) {}

GtkAccessoryImpl::GtkAccessoryImpl(platform::Rect viewFrame)
    : box_(GObjectPtr<GtkWidget>::sink(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0))) {
    gtk_widget_set_size_request(widget(), -1, static_cast<int>(viewFrame.height));
    gtk_widget_set_valign(widget(), GTK_ALIGN_CENTER);
}

void GtkAccessoryImpl::addSubview(platform::Button& button) {
    auto& gtkButton = dynamic_cast<GtkButtonImpl&>(button);
    gtk_widget_set_margin_start(gtkButton.widget(), 4);
    gtk_widget_set_margin_end(gtkButton.widget(), 4);
    gtk_box_pack_start(GTK_BOX(widget()), gtkButton.widget(), FALSE, FALSE, 0);
}

void GtkAccessoryImpl::setLayoutAttribute(platform::TitlebarEnd end) {
    end_ = end;
}

}  // namespace quovan::gtk
