#pragma once
// Who the app asks for a user name and password when a proxy or a site wants them, how many
// refused tries it allows, and what it keeps: the user name in memory for the run, the password
// with the engine for the run (never on disk).

#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "base/settings.h"
#include "platform/web.h"

namespace quovan::web {

// Credentials the user may give for one proxy or site before the app stops asking.
inline constexpr int kAuthenticationTries = 3;

class AuthenticationGuard {
  public:
    explicit AuthenticationGuard(const Settings& settings) : settings_(settings) {}

    // A proxy stands between the app and everything, so the user is asked whatever the page. A
    // site is asked for only when it is the hub itself: any other host is refused, since a frame
    // of another site could otherwise ask for a password in the app's own dialog. Once the user
    // cancelled, or gave kAuthenticationTries credentials that were refused in a row, the app
    // stops asking until the user asks for the page again (startOver): a site is refused, a
    // proxy's request waits for that.
    platform::AuthenticationDecision decide(const platform::AuthenticationChallenge& challenge);
    // The user's answer to the question asked for `challenge`: credentials with this user name,
    // or none, and then what becomes of the request (cancel or wait).
    void given(const platform::AuthenticationChallenge& challenge, const std::string& userName);
    platform::AuthenticationAction cancelled(const platform::AuthenticationChallenge& challenge);
    // The user asked for the page again: every proxy and site may ask again.
    void startOver();
    // A proxy's request waits for the user to sign in after all; its question, for the app's
    // notice. Nothing once the user signed in or asked for the page again.
    const std::optional<platform::AuthenticationChallenge>& proxyWaiting() const {
        return proxyWaiting_;
    }

  private:
    // What a proxy or site protects: answered with one credential.
    using Space = std::tuple<bool, std::string, unsigned, std::string>;
    struct Asked {
        int refused = 0;       // credentials refused in a row
        bool givenUp = false;  // cancelled, or refused too often
        std::string userName;  // the one given last
    };
    static Space spaceOf(const platform::AuthenticationChallenge& challenge);
    platform::AuthenticationAction refuse(const platform::AuthenticationChallenge& challenge);

    const Settings& settings_;
    std::map<Space, Asked> asked_;
    std::optional<platform::AuthenticationChallenge> proxyWaiting_;
};

// The question's words for a challenge; `refused` says the last credential was not accepted.
platform::AuthenticationQuestion authenticationQuestion(
    const platform::AuthenticationChallenge& challenge, bool refused);

}  // namespace quovan::web
