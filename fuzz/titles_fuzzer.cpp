// parseTitles against a plain reading of its contract: the text is decoded (U+FFFD for invalid
// UTF-8), split into lines at every line feed that no carriage return precedes, and each line with
// a non-empty name and title around its first tab (after leading tabs) sets name -> title, later
// rows winning. Keys are the last path component in NFC; everything is valid UTF-8.
#include <map>
#include <string>

#include "base/paths.h"
#include "fuzz/fuzz_support.h"
#include "memos/titles.h"
#include "memos/unicode.h"

namespace {

std::map<std::string, std::string> model(std::string_view output) {
    const std::string text = quovan::decodeUtf8(output);
    std::map<std::string, std::string> titles;
    std::string line;
    auto row = [&] {
        const std::size_t start = line.find_first_not_of('\t');
        if (start == std::string::npos) return;
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string::npos || tab + 1 == line.size()) return;
        const std::string name = quovan::lastPathComponent(line.substr(start, tab - start));
        titles[quovan::nfc(name)] = line.substr(tab + 1);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            row();
            line.clear();
        } else {
            line.push_back(text[i]);
        }
    }
    row();
    return titles;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view output = quovan::fuzz::bytes(data, size);
    const quovan::TitleMap titles = quovan::parseTitles(output);
    const auto expected = model(output);
    FUZZ_CHECK(titles.size() == expected.size(), "not the rows of the text");
    for (const auto& [name, title] : titles) {
        const auto found = expected.find(name);
        FUZZ_CHECK(found != expected.end(), "a name that no row gives");
        FUZZ_CHECK(found->second == title, "not the title of the last row for the name");
        FUZZ_CHECK(!title.empty(), "an empty title");
        FUZZ_CHECK(quovan::fuzz::isValidUtf8(name) && quovan::fuzz::isValidUtf8(title),
                   "invalid UTF-8 kept");
        FUZZ_CHECK(quovan::nfc(name) == name, "a key not in NFC");
        FUZZ_CHECK(quovan::titleFor(titles, name) == &title, "a key that titleFor cannot find");
    }
    return 0;
}
