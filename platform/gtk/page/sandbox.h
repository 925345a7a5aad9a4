#pragma once
// The sandbox the page's processes run in.

#include <webkit2/webkit2.h>

#include <string>

namespace quovan::gtk {

// The folder of the web-process extension, beside this module; empty when it is not known.
std::string extensionFolder();

// Runs the context's web processes in WebKit's bubblewrap sandbox, with the web-process
// extension's folder mounted read-only. Only before the context spawns any process.
void confineWebProcesses(WebKitWebContext* context);

}  // namespace quovan::gtk
