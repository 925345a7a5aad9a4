#include "platform/gtk/page/sandbox.h"

#include <string>

#include "platform/gtk/app/module_folder.h"
#include "platform/gtk/webext/sender_channel.h"

namespace quovan::gtk {

std::string extensionFolder() {
    const std::string folder = moduleFolder();
    return folder.empty() ? folder : folder + "/" + webext::kFolder;
}

void confineWebProcesses(WebKitWebContext* context) {
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    // WebKit mounts the system's libraries and data, the display and proxies of the session and
    // accessibility buses, but not the extension's folder: without it the pages' messages and
    // link notes would never arrive. Read-only, as nothing in the web process writes there.
    if (const std::string folder = extensionFolder();
        !folder.empty() && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
        webkit_web_context_add_path_to_sandbox(context, folder.c_str(), TRUE);
    }
}

}  // namespace quovan::gtk
