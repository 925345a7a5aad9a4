/*
 * One rule over four flags: a single unmet condition leaves the choice to GTK.
 */
#include "platform/gtk/rules/display_backend.h"

namespace quovan::gtk {

DisplayBackend displayBackendFor(const DisplaySession& s) {
    if (s.backendNamed || !s.wayland || s.layerShell || !s.x11) return DisplayBackend::asGtkChooses;
    return DisplayBackend::x11;
}

}  // namespace quovan::gtk
