// plainFileName and numberedFileName: whatever the page suggests, the result is one plain name
// inside the downloads folder: not empty, no "/", no control character (C0, DEL, or C1 written as
// UTF-8), not "." or "..", at most kMaxFileNameBytes bytes, valid UTF-8 when the suggestion was,
// and already plain (reducing it again changes nothing). A numbered name also keeps its number
// whole in front.
#include <string>

#include "fuzz/fuzz_support.h"
#include "web/policy.h"

namespace {

using quovan::fuzz::isValidUtf8;
using quovan::web::kMaxFileNameBytes;

void checkPlain(const std::string& name, bool inputWasUtf8) {
    FUZZ_CHECK(!name.empty(), "empty name");
    FUZZ_CHECK(name != "." && name != "..", "names the folder itself or its parent");
    FUZZ_CHECK(name.size() <= kMaxFileNameBytes, "longer than the limit");
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        FUZZ_CHECK(c != '/', "a path separator");
        FUZZ_CHECK(c >= 0x20 && c != 0x7f, "a C0 control character or DEL");
        if (c == 0xC2 && i + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[i + 1]);
            FUZZ_CHECK(next < 0x80 || next > 0x9F, "a C1 control character");
        }
    }
    if (inputWasUtf8) FUZZ_CHECK(isValidUtf8(name), "valid UTF-8 in, invalid out");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the number for numberedFileName; the rest is the suggested name.
    if (size == 0) return 0;
    const unsigned long n = data[0] < 0xF0 ? data[0] : 1000000ul * data[0];
    const std::string_view suggested = quovan::fuzz::bytes(data + 1, size - 1);
    const bool utf8 = isValidUtf8(suggested);

    const std::string plain = quovan::web::plainFileName(suggested);
    checkPlain(plain, utf8);
    FUZZ_CHECK(quovan::web::plainFileName(plain) == plain, "a plain name is not plain again");

    const std::string numbered = quovan::web::numberedFileName(plain, n);
    checkPlain(numbered, utf8);
    if (n == 0) {
        FUZZ_CHECK(numbered == plain, "the 0th name is the name itself");
    } else {
        FUZZ_CHECK(numbered.starts_with(std::to_string(n) + " "), "the number is not whole");
    }
    return 0;
}
