#pragma once
// Where the desktop module lies: the programs and modules it brings are installed beside it.

#include <string>

namespace quovan::gtk {

// The folder of this module; empty if it cannot be told.
std::string moduleFolder();

}  // namespace quovan::gtk
