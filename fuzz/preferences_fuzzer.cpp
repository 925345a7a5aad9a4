// parsePreferences: whatever a file holds, the levels are within the zoom's range and the
// languages are dictionary names, and the text written for them reads back as the same choice.
#include <cmath>

#include "fuzz/fuzz_support.h"
#include "shell/preferences.h"
#include "shell/spelling.h"

namespace {

bool inRange(double level) {
    return std::isfinite(level) && level >= quovan::zoom::kSteps.front() &&
           level <= quovan::zoom::kSteps.back();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quovan::Preferences read = quovan::parsePreferences(quovan::fuzz::bytes(data, size));
    FUZZ_CHECK(inRange(read.zoom.window) && inRange(read.zoom.panel), "a level out of range");
    if (read.spellingLanguages) {
        for (const auto& name : *read.spellingLanguages) {
            FUZZ_CHECK(quovan::spelling::isDictionaryName(name), "a name that is no dictionary's");
        }
    }
    FUZZ_CHECK(quovan::parsePreferences(quovan::preferencesText(read)) == read,
               "the written text reads back otherwise");
    return 0;
}
