#pragma once
// Why a load of the page failed, from the network library's error. Plain functions without GUI
// types, tested without a display.

#include <string_view>

#include "platform/web.h"

namespace quovan::gtk {

// Why a load failed, from the GError WebKit gave (its domain's name and code). WebKit passes the
// network library's errors on as they are: the resolver's, GIO's, its own and the TLS library's.
platform::LoadError loadErrorFor(std::string_view domain, int code);

}  // namespace quovan::gtk
