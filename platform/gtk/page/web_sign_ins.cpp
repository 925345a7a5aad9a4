// The requests for credentials of a proxy or a site: WebKit's `authenticate` signal as the core's
// challenge, the core's decision carried out (the app's own question, a refusal, a wait), and the
// user's answer handed to WebKit.

#include <memory>
#include <utility>

#include "platform/gtk/page/web_signals.h"

namespace quovan::gtk {

namespace {

platform::AuthenticationScheme schemeOf(WebKitAuthenticationScheme scheme) {
    using platform::AuthenticationScheme;
    switch (scheme) {
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC:
            return AuthenticationScheme::basic;
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST:
            return AuthenticationScheme::digest;
        case WEBKIT_AUTHENTICATION_SCHEME_NTLM:
            return AuthenticationScheme::ntlm;
        case WEBKIT_AUTHENTICATION_SCHEME_NEGOTIATE:
            return AuthenticationScheme::negotiate;
        case WEBKIT_AUTHENTICATION_SCHEME_HTML_FORM:
            return AuthenticationScheme::htmlForm;
        case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
            return AuthenticationScheme::clientCertificate;
        case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED:
            return AuthenticationScheme::clientCertificatePin;
        case WEBKIT_AUTHENTICATION_SCHEME_SERVER_TRUST_EVALUATION_REQUESTED:
            return AuthenticationScheme::serverTrust;
        default:
            return AuthenticationScheme::other;
    }
}

}  // namespace

WebSignals::~WebSignals() {
    // Questions still open end without an answer: nothing of theirs reaches us after this.
    for (auto& signIn : signIns_) {
        if (auto* question = std::exchange(signIn->question, nullptr)) question->close();
    }
}

// A proxy or a site asks for credentials. The core decides whether the user is asked; the
// password then goes from the question's field to WebKit and nowhere else.
gboolean WebSignals::onAuthenticate(WebKitWebView* view, WebKitAuthenticationRequest* request,
                                    gpointer self) {
    auto* signals = static_cast<WebSignals*>(self);
    if (signals->ui_ == nullptr) return FALSE;
    auto signIn = std::make_unique<SignIn>();
    signIn->owner = signals;
    signIn->view = view;
    signIn->request = GObjectPtr<WebKitAuthenticationRequest>::retain(request);
    auto& challenge = signIn->challenge;
    challenge.forProxy = webkit_authentication_request_is_for_proxy(request);
    if (const char* host = webkit_authentication_request_get_host(request)) challenge.host = host;
    challenge.port = webkit_authentication_request_get_port(request);
    if (const char* realm = webkit_authentication_request_get_realm(request)) {
        challenge.realm = realm;
    }
    challenge.scheme = schemeOf(webkit_authentication_request_get_scheme(request));
    challenge.isRetry = webkit_authentication_request_is_retry(request);
    // WebKit gives the request up when its load is stopped or replaced.
    signIn->withdrawn = SignalConnection(
        request, "cancelled", G_CALLBACK(+[](WebKitAuthenticationRequest*, gpointer data) {
            auto* withdrawn = static_cast<SignIn*>(data);
            withdrawn->owner->forget(withdrawn);
        }),
        signIn.get());
    SignIn* pending = signIn.get();
    signals->signIns_.push_back(std::move(signIn));
    signals->carryOut(pending, signals->ui_->decideAuthentication(pending->challenge));
    return TRUE;
}

void WebSignals::carryOut(SignIn* signIn, const platform::AuthenticationDecision& decision) {
    // Ours for the answer, whenever the record goes.
    const auto request = signIn->request;
    switch (decision.action) {
        case platform::AuthenticationAction::cancel:
            forget(signIn);
            webkit_authentication_request_cancel(request.get());
            return;
        case platform::AuthenticationAction::withoutCertificate:
            forget(signIn);
            webkit_authentication_request_authenticate(request.get(), nullptr);
            return;
        case platform::AuthenticationAction::wait:
            return;  // kept, unanswered, until resumeSignIns
        case platform::AuthenticationAction::ask:
            break;
    }
    signIn->persistence = decision.persistence;
    signIn->question =
        PasswordQuestion::ask(windowOf(signIn->view), decision.question,
                              [this, signIn](const char* userName, const char* password) {
                                  signInAnswered(signIn, userName, password);
                              });
}

void WebSignals::signInAnswered(SignIn* signIn, const char* userName, const char* password) {
    signIn->question = nullptr;  // it ends by itself after this
    if (ui_ == nullptr) return;
    if (userName == nullptr || password == nullptr) {
        carryOut(signIn, platform::AuthenticationDecision{
                             ui_->authenticationCancelled(signIn->challenge), {}, {}});
        return;
    }
    // The request outlives our record of it: WebKit answers the load from here on.
    auto request = signIn->request;
    const auto challenge = signIn->challenge;
    WebKitCredential* credential =
        webkit_credential_new(userName, password,
                              signIn->persistence == platform::CredentialPersistence::forSession
                                  ? WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION
                                  : WEBKIT_CREDENTIAL_PERSISTENCE_NONE);
    forget(signIn);
    webkit_authentication_request_authenticate(request.get(), credential);
    webkit_credential_free(credential);
    ui_->authenticationGiven(challenge, userName);
}

bool WebSignals::resumeSignIns() {
    std::vector<SignIn*> waiting;
    for (auto& signIn : signIns_) {
        if (signIn->question == nullptr) waiting.push_back(signIn.get());
    }
    for (SignIn* signIn : waiting) {
        if (ui_ != nullptr) carryOut(signIn, ui_->decideAuthentication(signIn->challenge));
    }
    return !waiting.empty();
}

// Drops the record of a request (and its question, unanswered), whoever ends it.
void WebSignals::forget(SignIn* signIn) {
    if (auto* question = std::exchange(signIn->question, nullptr)) question->close();
    signIns_.remove_if([signIn](const auto& each) { return each.get() == signIn; });
}

}  // namespace quovan::gtk
