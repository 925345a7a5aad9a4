#pragma once
// The App: the rules and the interfaces, never the backend.
#include "platform/gtk/app/gtk_app.h"  // wrong: the backend
#include "platform/ui.h"
#include "web/policy.h"
