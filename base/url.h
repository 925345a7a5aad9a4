#pragma once
// A small URL reader: just enough structure for the decisions the app makes about addresses
// (scheme and host), with the host reported as written, like the platform's URL type does.

#include <optional>
#include <string>
#include <string_view>

namespace quovan {

struct Url {
    std::string text;                 // the whole URL as given
    std::string scheme;               // as written, without ":"; never empty
    std::optional<std::string> host;  // absent when there is no authority or it has no host
    std::optional<int> port;
};

// Reads an absolute URL. Answers nothing when the text has no valid scheme.
std::optional<Url> parseUrl(std::string_view text);

}  // namespace quovan
