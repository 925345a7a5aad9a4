/*
 * Supplies settings from the built-in address and default test hooks.
 */
#include "launch/startup.h"

namespace quovan {

std::optional<Settings> startupSettings(std::string_view builtInHub, std::string& error) {
    return makeSettings(builtInHub, error);
}

TestHooks startupHooks() {
    return {};
}

}  // namespace quovan
