#pragma once
// A display-free rule: the interfaces and the other rules, no room with widgets.
#include "platform/gtk/rules/key_route.h"
#include "platform/gtk/window/gtk_window.h"  // wrong: widgets
#include "platform/ui.h"
