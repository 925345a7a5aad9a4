// The entry point of both faces: the settings first, then a command if one was asked for,
// otherwise the desktop face.

#include <cstdlib>

#include "base/settings.h"
#include "build_config.h"
#include "launch/dispatch.h"
#include "launch/module_loader.h"
#include "launch/startup.h"

int main(int argc, char** argv) {
    quovan::Io io;
    std::string error;
    auto settings = quovan::startupSettings(quovan::build::hubUrl, error);
    if (!settings) {
        quovan::putLine(io.err, "quovan-hub: " + error);
        return quovan::BAD_SETTINGS;
    }
    if (auto status = quovan::runIfAsked(quovan::commandArguments(argc, argv), io)) {
        std::exit(*status);
    }
    return quovan::startDesktop(*settings, quovan::startupHooks(), argc, argv, io);
}
