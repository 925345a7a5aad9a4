#pragma once

#include <array>
#include <string>
#include <string_view>

#include "launch/probes.h"

namespace quovan {

struct AutomationTarget {
    std::string_view name;  // the key in the report
    std::string_view bundleId;
};

// Probed in this order.
inline constexpr std::array<AutomationTarget, 4> AUTOMATION_TARGETS{{
    {"Google Chrome", "com.google.Chrome"},
    {"System Events", "com.apple.systemevents"},
    {"WhatsApp", "net.whatsapp.WhatsApp"},
    {"Messages", "com.apple.MobileSMS"},
}};

// The report's text for an automation probe's result code.
std::string automationStatus(int code);

// The JSON report of the privacy permissions that `probes` find: keys sorted, one member per
// line, no newline at the end.
std::string rights(const PermissionProbes& probes);

// The same report with this platform's probes.
std::string rights();

}  // namespace quovan
