/*
 * Asks the dynamic linker which file holds this very function and cuts off the name.
 */
#include "platform/gtk/app/module_folder.h"

#include <dlfcn.h>

namespace quovan::gtk {

std::string moduleFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&moduleFolder), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    // "/opt/app/desk.so" gives "/opt/app"; a bare "desk.so" gives ".".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace quovan::gtk
