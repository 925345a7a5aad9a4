#pragma once
// Picks the display GTK opens, before it opens one (see displayBackendFor).

namespace quovan::gtk {

void chooseDisplayBackend();

}  // namespace quovan::gtk
