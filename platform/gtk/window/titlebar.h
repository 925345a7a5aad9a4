#pragma once
// The title-bar button and the accessory box that places it in the header bar.

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/ui.h"

namespace quovan::gtk {

class GtkButtonImpl final : public platform::Button {
  public:
    GtkButtonImpl(const std::string& title, std::function<void()> action);
    void setTitle(const std::string& title) override;
    std::string title() const override;
    void setBezelStyle(platform::BezelStyle style) override;
    void setToolTip(const std::string& toolTip) override;
    void setFrame(platform::Rect frame) override;
    GtkWidget* widget() const { return GTK_WIDGET(button_.get()); }

  private:
    static void onClicked(GtkButton*, gpointer self);
    GObjectPtr<GtkWidget> button_;
    std::function<void()> action_;
    SignalConnection clicked_;
};

class GtkAccessoryImpl final : public platform::TitlebarAccessory {
  public:
    explicit GtkAccessoryImpl(platform::Rect viewFrame);
    void addSubview(platform::Button& button) override;
    void setLayoutAttribute(platform::TitlebarEnd end) override;
    GtkWidget* widget() const { return GTK_WIDGET(box_.get()); }
    // Right or trailing: the end of the header bar; anything else its start.
    bool atEnd() const { return end_ == platform::TitlebarEnd::trailing; }

  private:
    GObjectPtr<GtkWidget> box_;
    platform::TitlebarEnd end_ = platform::TitlebarEnd::trailing;
};

}  // namespace quovan::gtk
