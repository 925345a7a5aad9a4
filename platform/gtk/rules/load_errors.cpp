#include "platform/gtk/rules/load_errors.h"

#include <gio/gio.h>

namespace quovan::gtk {

platform::LoadError loadErrorFor(std::string_view domain, int code) {
    using platform::LoadError;
    // WebKit's own domains (webkit_*_error_quark), named here to keep WebKit out of this file.
    constexpr int kWebKitNetworkTransport = 300;
    constexpr int kWebKitNetworkCancelled = 302;
    if (domain == "WebKitPolicyError") return LoadError::policy;
    if (domain == "WebKitPluginError") return LoadError::plugin;
    if (domain == "WebKitNetworkError") {
        if (code == kWebKitNetworkCancelled) return LoadError::cancelled;
        if (code == kWebKitNetworkTransport) return LoadError::connectionLost;
        return LoadError::other;  // an unknown scheme, a missing file, a failure it names no more
    }
    if (domain == "g-resolver-error-quark") {
        // Not found, or the resolver could not ask (no network to ask through): either way the
        // name did not resolve.
        return LoadError::hostNotFound;
    }
    if (domain == "g-io-error-quark") {
        switch (code) {
            case G_IO_ERROR_CANCELLED:
                return LoadError::cancelled;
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
    return LoadError::other;  // TLS, a bad answer, anything else
}

}  // namespace quovan::gtk
