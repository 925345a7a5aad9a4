#include "platform/gtk/page/page_notice_view.h"

#include <cmath>
#include <string>

#include "platform/gtk/app/gtk_app.h"

namespace quovan::gtk {

namespace {

// The icons lie as PNGs at the theme's sizes: at 128 pixels no SVG renderer is loaded.
constexpr int kIconSize = 128;

GtkWidget* label(double scale, PangoWeight weight) {
    GtkWidget* widget = gtk_label_new(nullptr);
    gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
    gtk_label_set_justify(GTK_LABEL(widget), GTK_JUSTIFY_CENTER);
    // Narrow enough for the 420-pixel panel, wide enough to read well in the window.
    gtk_label_set_max_width_chars(GTK_LABEL(widget), 52);
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_scale_new(scale));
    pango_attr_list_insert(attributes, pango_attr_weight_new(weight));
    gtk_label_set_attributes(GTK_LABEL(widget), attributes);
    pango_attr_list_unref(attributes);
    return widget;
}

}  // namespace

const char* noticeIconFor(const std::string& symbolName) {
    // The hub unreachable: the two bubbles greyed; anything else: the app's own icon.
    if (symbolName == "wifi.slash") return "quovan-hub-offline";
    return kProgramName;
}

PageNoticeView::PageNoticeView() {
    root_ = GObjectPtr<GtkWidget>::sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 12));
    GtkWidget* box = root_.get();
    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    g_object_set(box, "margin", 24, nullptr);

    image_ = gtk_image_new();
    gtk_image_set_pixel_size(GTK_IMAGE(image_), kIconSize);
    gtk_widget_set_margin_bottom(image_, 6);
    title_ = label(1.6, PANGO_WEIGHT_BOLD);
    message_ = label(1.1, PANGO_WEIGHT_NORMAL);
    next_ = label(1.0, PANGO_WEIGHT_NORMAL);
    gtk_style_context_add_class(gtk_widget_get_style_context(next_), "dim-label");
    button_ = gtk_button_new();
    gtk_widget_set_halign(button_, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_top(button_, 12);
    gtk_style_context_add_class(gtk_widget_get_style_context(button_), "suggested-action");
    clicked_ = SignalConnection(button_, "clicked", G_CALLBACK(onClicked), this);

    for (GtkWidget* child : {image_, title_, message_, next_, button_}) {
        gtk_box_pack_start(GTK_BOX(box), child, FALSE, FALSE, 0);
    }
    gtk_widget_show_all(box);
    describeForScreenReaders();
    mapped_ = SignalConnection(box, "map", G_CALLBACK(onMapped), this);
}

PageNoticeView::~PageNoticeView() {
    clicked_.disconnect();
    mapped_.disconnect();
    tick_.reset();
}

// A screen reader reads the notice as a page of its own: a panel named by its heading, the
// heading as a heading, and the button described by the sentence of what failed, so that the
// button taking the focus announces the whole notice.
void PageNoticeView::describeForScreenReaders() {
    AtkObject* panel = gtk_widget_get_accessible(root_.get());
    AtkObject* heading = gtk_widget_get_accessible(title_);
    AtkObject* message = gtk_widget_get_accessible(message_);
    AtkObject* button = gtk_widget_get_accessible(button_);
    atk_object_set_role(panel, ATK_ROLE_PANEL);
    atk_object_set_role(heading, ATK_ROLE_HEADING);
    atk_object_add_relationship(panel, ATK_RELATION_LABELLED_BY, heading);
    atk_object_add_relationship(heading, ATK_RELATION_LABEL_FOR, panel);
    atk_object_add_relationship(button, ATK_RELATION_DESCRIBED_BY, message);
    atk_object_add_relationship(message, ATK_RELATION_DESCRIPTION_FOR, button);
}

void PageNoticeView::show(const platform::PageNotice& notice) {
    // A notice that appears, or one that takes another's place, has the keyboard: Enter acts on
    // its button and a screen reader announces it. The same notice shown again (the next try's
    // countdown) leaves the focus where the user put it.
    const bool appears = !shown_ || notice.title != gtk_label_get_text(GTK_LABEL(title_));
    shown_ = true;
    gtk_image_set_from_icon_name(GTK_IMAGE(image_), noticeIconFor(notice.symbolName),
                                 GTK_ICON_SIZE_DIALOG);
    gtk_image_set_pixel_size(GTK_IMAGE(image_), kIconSize);
    gtk_label_set_text(GTK_LABEL(title_), notice.title.c_str());
    gtk_label_set_text(GTK_LABEL(message_), notice.message.c_str());
    gtk_button_set_label(GTK_BUTTON(button_), notice.buttonTitle.c_str());
    action_ = notice.action;
    trying_ = notice.trying;
    nextTryNote_ = notice.nextTryNote;
    deadline_ = notice.nextTryInSeconds
                    ? g_get_monotonic_time() + gint64(*notice.nextTryInSeconds * G_USEC_PER_SEC)
                    : 0;
    updateCountdown();
    atk_object_set_name(gtk_widget_get_accessible(root_.get()), notice.title.c_str());
    atk_object_set_description(gtk_widget_get_accessible(button_), notice.message.c_str());
    if (appears) {
        focusWhenMapped_ = true;
        if (gtk_widget_get_mapped(root_.get())) takeFocus();
    }
}

void PageNoticeView::hidden() {
    tick_.reset();
    deadline_ = 0;
    shown_ = false;
    focusWhenMapped_ = false;
}

// Shown in a window that is out of sight (a start at login), the notice takes the focus once the
// window maps; a window shown again later keeps the focus it had.
void PageNoticeView::onMapped(GtkWidget*, gpointer self) {
    auto* view = static_cast<PageNoticeView*>(self);
    if (view->focusWhenMapped_) view->takeFocus();
}

void PageNoticeView::takeFocus() {
    focusWhenMapped_ = false;
    gtk_widget_grab_focus(button_);
}

void PageNoticeView::updateCountdown() {
    tick_.reset();
    std::string text;
    if (trying_) {
        text = "Trying again now\u2026";
    } else if (deadline_ != 0) {
        const gint64 left = deadline_ - g_get_monotonic_time();
        const auto seconds = static_cast<long>(std::ceil(double(left) / G_USEC_PER_SEC));
        if (seconds <= 0) {
            text = "Trying again now\u2026";
        } else {
            text = "Trying again in " + std::to_string(seconds) +
                   (seconds == 1 ? " second." : " seconds.");
            // Again when the next whole second is up.
            const auto wait = guint((left - (seconds - 1) * G_USEC_PER_SEC) / 1000 + 1);
            tick_ = SourceId(g_timeout_add(
                wait,
                [](gpointer self) -> gboolean {
                    auto* view = static_cast<PageNoticeView*>(self);
                    view->tick_.forget();
                    view->updateCountdown();
                    return G_SOURCE_REMOVE;
                },
                this));
        }
    } else {
        text = nextTryNote_;
    }
    gtk_label_set_text(GTK_LABEL(next_), text.c_str());
    gtk_widget_set_visible(next_, !text.empty());
}

void PageNoticeView::onClicked(GtkButton*, gpointer self) {
    // The action may show another notice (and replace itself): it runs from a copy.
    const auto action = static_cast<PageNoticeView*>(self)->action_;
    if (action) action();
}

}  // namespace quovan::gtk
