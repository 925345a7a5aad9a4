/*
 * Answers login challenges from proxies and sites, and words the question put to the user. Each
 * challenge goes through decide, which rules out schemes and hosts that get no question, then
 * looks up the record kept for that proxy or site. The user's reply comes back through given or
 * cancelled, which update the same record, so all three must build the same key from a challenge.
 * Giving up lasts until startOver.
 */
#include "web/authentication.h"

namespace quovan::web {

using platform::AuthenticationAction;
using platform::AuthenticationChallenge;
using platform::AuthenticationDecision;
using platform::AuthenticationScheme;

namespace {

// Host and port as the user would type them: an IPv6 address in brackets.
std::string hostAndPort(const AuthenticationChallenge& challenge) {
    // Only an IPv6 address has a colon in it: "::1" with port 8080 becomes "[::1]:8080", and port
    // 0 adds no port.
    const bool ipv6 = challenge.host.find(':') != std::string::npos;
    std::string out = ipv6 ? "[" + challenge.host + "]" : challenge.host;
    if (challenge.port != 0) out += ":" + std::to_string(challenge.port);
    return out;
}

AuthenticationDecision decision(AuthenticationAction action) {
    AuthenticationDecision out;
    out.action = action;
    return out;
}

}  // namespace

platform::AuthenticationQuestion authenticationQuestion(const AuthenticationChallenge& challenge,
                                                        bool refused) {
    platform::AuthenticationQuestion question;
    question.title = "Authentication Required";
    question.message = challenge.forProxy ? "The proxy server \u201c" + hostAndPort(challenge) +
                                                "\u201d asks for a user name and password."
                                          : "\u201c" + challenge.host +
                                                "\u201d asks for a user name and password.";
    if (refused) question.detail = "The user name or password was not accepted.";
    // The realm is the asker's own text: shown as its words, in quotes, never as the app's.
    if (!challenge.realm.empty()) {
        if (!question.detail.empty()) question.detail += "\n";
        question.detail += "It says: \u201c" + challenge.realm + "\u201d";
    }
    return question;
}

AuthenticationGuard::Space AuthenticationGuard::spaceOf(const AuthenticationChallenge& challenge) {
    // The realm is part of the key, so two realms on one host count their refusals and remember
    // their user names separately.
    return {challenge.forProxy, challenge.host, challenge.port, challenge.realm};
}

AuthenticationAction AuthenticationGuard::refuse(const AuthenticationChallenge& challenge) {
    if (!challenge.forProxy) return AuthenticationAction::cancel;
    // The first proxy challenge to wait is kept; later ones leave it alone until given or
    // startOver clears it.
    if (!proxyWaiting_) proxyWaiting_ = challenge;
    return AuthenticationAction::wait;
}

AuthenticationDecision AuthenticationGuard::decide(const AuthenticationChallenge& challenge) {
    switch (challenge.scheme) {
        case AuthenticationScheme::clientCertificate:
        case AuthenticationScheme::clientCertificatePin:
            return decision(AuthenticationAction::withoutCertificate);
        case AuthenticationScheme::negotiate:
        case AuthenticationScheme::serverTrust:
            // Nothing the user could type answers these.
            return decision(AuthenticationAction::cancel);
        case AuthenticationScheme::basic:
        case AuthenticationScheme::digest:
        case AuthenticationScheme::ntlm:
        case AuthenticationScheme::htmlForm:
        case AuthenticationScheme::other:
            break;
    }
    // Without a host in the HUB setting, every site is refused here; proxies skip the test.
    if (!challenge.forProxy && !(settings_.HUB.host && *settings_.HUB.host == challenge.host)) {
        return decision(AuthenticationAction::cancel);
    }
    Asked& asked = asked_[spaceOf(challenge)];
    // A first challenge asks with the count at 0, retries ask at 1 and 2, and the third refusal in
    // a row makes it 3 and gives up. A fresh challenge resets the count but not givenUp, so it
    // cannot reopen the question.
    if (!challenge.isRetry) {
        asked.refused = 0;
    } else if (++asked.refused >= kAuthenticationTries) {
        asked.givenUp = true;
    }
    if (asked.givenUp) return decision(refuse(challenge));
    AuthenticationDecision out = decision(AuthenticationAction::ask);
    out.question = authenticationQuestion(challenge, challenge.isRetry);
    // Empty until given has stored a name for this key.
    out.question.userName = asked.userName;
    // Kept by the engine, in memory, until the app ends: the user is not asked again for every
    // request, and nothing is written anywhere.
    out.persistence = platform::CredentialPersistence::forSession;
    return out;
}

void AuthenticationGuard::given(const AuthenticationChallenge& challenge,
                                const std::string& userName) {
    asked_[spaceOf(challenge)].userName = userName;
    if (challenge.forProxy) proxyWaiting_.reset();
}

AuthenticationAction AuthenticationGuard::cancelled(const AuthenticationChallenge& challenge) {
    asked_[spaceOf(challenge)].givenUp = true;  // asked again once the user asks for the page
    return refuse(challenge);
}

void AuthenticationGuard::startOver() {
    proxyWaiting_.reset();
    // The records stay, so the next question still offers the last user name.
    for (auto& [space, asked] : asked_) {
        asked.givenUp = false;
        asked.refused = 0;
    }
}

}  // namespace quovan::web
