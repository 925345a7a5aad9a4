#include "platform/gtk/rules/load_errors.h"

#include <gio/gio.h>

namespace quovan::gtk {

namespace {

using platform::LoadError;

LoadError errorByDomain(std::string_view domain, int code) {
    // WebKit's own domains (webkit_*_error_quark) and libsoup's, named here to keep both out of
    // this file.
    constexpr int kWebKitNetworkTransport = 300;
    constexpr int kWebKitNetworkCancelled = 302;
    constexpr int kSoupParsing = 0;
    constexpr int kSoupEncoding = 1;
    constexpr int kSoupTooManyRedirects = 2;
    if (domain == "WebKitPolicyError") return LoadError::policy;
    if (domain == "WebKitPluginError") return LoadError::plugin;
    if (domain == "WebKitNetworkError") {
        if (code == kWebKitNetworkCancelled) return LoadError::cancelled;
        if (code == kWebKitNetworkTransport) return LoadError::connectionLost;
        return LoadError::other;  // an unknown scheme, a missing file, a failure it names no more
    }
    if (domain == "soup-session-error-quark") {
        if (code == kSoupParsing || code == kSoupEncoding) return LoadError::badResponse;
        if (code == kSoupTooManyRedirects) return LoadError::tooManyRedirects;
        return LoadError::other;
    }
    if (domain == "g-tls-error-quark") {
        // A refused certificate; any other TLS error is a handshake that did not come through
        // (no TLS at the other end, no common protocol, a connection cut in the middle).
        return code == G_TLS_ERROR_BAD_CERTIFICATE ? LoadError::badCertificate
                                                   : LoadError::secureConnectionFailed;
    }
    if (domain == "g-resolver-error-quark") {
        // Not found, or the resolver could not ask (no network to ask through): either way the
        // name did not resolve.
        return LoadError::hostNotFound;
    }
    if (domain == "g-io-error-quark") {
        switch (code) {
            case G_IO_ERROR_CANCELLED:
                // WebKit tells a load it replaced by its own code (above). GIO's comes where the
                // connection itself gave up, at times in place of a refused handshake: nothing
                // replaces that load, and the page's state must hear that it failed.
                return LoadError::connectionLost;
            case G_IO_ERROR_HOST_NOT_FOUND:
                return LoadError::hostNotFound;
            case G_IO_ERROR_CONNECTION_REFUSED:
                return LoadError::connectionRefused;
            case G_IO_ERROR_TIMED_OUT:
                return LoadError::timedOut;
            case G_IO_ERROR_NETWORK_UNREACHABLE:
            case G_IO_ERROR_HOST_UNREACHABLE:
                return LoadError::networkUnreachable;
            case G_IO_ERROR_CONNECTION_CLOSED:  // also a broken pipe
            case G_IO_ERROR_NOT_CONNECTED:
            case G_IO_ERROR_PARTIAL_INPUT:  // the connection ended in the middle of the answer
                return LoadError::connectionLost;
            case G_IO_ERROR_PROXY_FAILED:
            case G_IO_ERROR_PROXY_AUTH_FAILED:
            case G_IO_ERROR_PROXY_NEED_AUTH:
            case G_IO_ERROR_PROXY_NOT_ALLOWED:
                return LoadError::proxyFailed;
            default:
                break;
        }
    }
    return LoadError::other;
}

}  // namespace

LoadError loadErrorFor(std::string_view domain, int code, int redirects) {
    const LoadError error = errorByDomain(domain, code);
    // WebKit ends a redirect loop with an error of no domain ("Load cannot follow more than 20
    // redirections", measured on 2.50); a load that got that far failed for that reason.
    if (error == LoadError::other && redirects >= kRedirectLimit)
        return LoadError::tooManyRedirects;
    return error;
}

platform::CertificateFault certificateFaultFor(unsigned flags, bool selfSigned) {
    using platform::CertificateFault;
    if (flags & G_TLS_CERTIFICATE_REVOKED) return CertificateFault::revoked;
    if (flags & G_TLS_CERTIFICATE_UNKNOWN_CA) {
        return selfSigned ? CertificateFault::selfSigned : CertificateFault::unknownAuthority;
    }
    if (flags & G_TLS_CERTIFICATE_BAD_IDENTITY) return CertificateFault::wrongHost;
    if (flags & G_TLS_CERTIFICATE_EXPIRED) return CertificateFault::expired;
    if (flags & G_TLS_CERTIFICATE_NOT_ACTIVATED) return CertificateFault::notYetValid;
    if (flags & G_TLS_CERTIFICATE_INSECURE) return CertificateFault::insecure;
    return CertificateFault::unverified;  // GENERIC_ERROR, or nothing named
}

}  // namespace quovan::gtk
