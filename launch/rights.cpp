/*
 * Turns the answers of a set of permission probes into indented JSON: three booleans and an object
 * that maps each automation target's name to a status in words. Each target's result code is
 * translated before it enters the report.
 */
#include "launch/rights.h"

#include <nlohmann/json.hpp>

namespace quovan {

std::string automationStatus(int code) {
    switch (code) {
        case AUTOMATION_ALLOWED:
            return "allowed";
        case AUTOMATION_DENIED:
            return "denied";
        case AUTOMATION_NOT_ASKED:
            return "not asked yet";
        case AUTOMATION_NOT_RUNNING:
            return "not running, unknown";
        default:
            // A code without a name keeps its number: -50 gives "unknown (-50)".
            return "unknown (" + std::to_string(code) + ")";
    }
}

std::string rights(const PermissionProbes& probes) {
    // nlohmann::json keeps object members in a std::map, so every object comes out key-sorted.
    nlohmann::json report;
    report["fullDiskAccess"] = probes.fullDiskAccess();
    report["accessibility"] = probes.accessibility();
    report["screenRecording"] = probes.screenRecording();
    nlohmann::json control = nlohmann::json::object();
    for (const auto& target : AUTOMATION_TARGETS) {
        control[std::string(target.name)] = automationStatus(probes.automation(target.bundleId));
    }
    report["control"] = std::move(control);
    try {
        // dump throws on text that is not valid UTF-8; the caller then gets an empty object.
        return report.dump(2);
    } catch (const nlohmann::json::exception&) {
        return "{}";
    }
}

std::string rights() {
    return rights(systemProbes());
}

}  // namespace quovan
