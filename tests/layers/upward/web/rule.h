#pragma once
// The core's rules: the interfaces, not the backend or the fake below them.
#include "base/url.h"
#include "platform/fake/fake_platform.h"     // wrong: the fake
#include "platform/gtk/page/gtk_web_view.h"  // wrong: the backend
#include "platform/web.h"
