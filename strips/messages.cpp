/*
 * Defines the app's handler for script messages, which ignores its argument.
 */
#include "shell/app.h"

namespace quovan {

void App::didReceiveScriptMessage(const platform::ScriptMessage&) {}

}  // namespace quovan
