#pragma once
// How the entry point gets its settings. The shipped executable links startup.cpp (built-in values
// only); the test executable links startup_test.cpp, which may point the app at a local hub.

#include <optional>
#include <string>
#include <string_view>

#include "base/settings.h"
#include "launch/module_loader.h"

namespace quovan {

// Exit status when the built-in settings are unusable: none of the command statuses.
inline constexpr int BAD_SETTINGS = 78;

std::optional<Settings> startupSettings(std::string_view builtInHub, std::string& error);
TestHooks startupHooks();

}  // namespace quovan
