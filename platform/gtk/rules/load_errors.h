#pragma once
// Why a load of the page failed, from the network library's error, and why a certificate was
// refused, from the TLS library's verdict. Plain functions without GUI types, tested without a
// display.

#include <string_view>

#include "platform/web.h"

namespace quovan::gtk {

// How many redirections WebKit follows in one load before it gives up on it.
inline constexpr int kRedirectLimit = 20;

// Why a load failed, from the GError WebKit gave (its domain's name and code) and the
// redirections that load had followed. WebKit passes the network library's errors on as they are:
// the resolver's, GIO's, the TLS library's, libsoup's and its own. Its own end of a redirect loop
// comes without a domain or a code, so only the count tells it.
platform::LoadError loadErrorFor(std::string_view domain, int code, int redirects = 0);

// Why a certificate was refused, from the GTlsCertificateFlags WebKit reported and whether the
// certificate names itself as its issuer. The TLS library may set several flags (or, as GLib
// warns, only some of those that apply); the first fault of CertificateFault's order wins.
platform::CertificateFault certificateFaultFor(unsigned flags, bool selfSigned);

}  // namespace quovan::gtk
