#pragma once
// The status item's title and tool tip. Plain functions without GUI types, tested without a
// display.

#include <string>
#include <string_view>

namespace quovan::gtk {

// The status item's title: the app's name followed by the button title the core set (" 3").
std::string statusItemTitle(std::string_view name, std::string_view buttonTitle);

// The status item's tool-tip heading: the app's name, and what keeps the hub away while it is
// unavailable ("Quovan Hub — offline").
std::string statusItemHeading(std::string_view name, bool available, std::string_view note);

}  // namespace quovan::gtk
