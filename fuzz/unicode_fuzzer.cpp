// The memo tools' Unicode operations: decodeUtf8 always gives valid UTF-8 and keeps valid text as
// it is; nfc keeps text valid and is idempotent; graphemeHead gives growing prefixes that end on
// character boundaries, nothing for 0 and everything for a count past the clusters.
#include <string>

#include "fuzz/fuzz_support.h"
#include "memos/unicode.h"

using quovan::fuzz::isValidUtf8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = quovan::fuzz::bytes(data, size);
    const std::string text = quovan::decodeUtf8(bytes);
    FUZZ_CHECK(isValidUtf8(text), "decodeUtf8 gave invalid UTF-8");
    if (isValidUtf8(bytes)) FUZZ_CHECK(text == bytes, "decodeUtf8 changed valid text");
    FUZZ_CHECK(quovan::decodeUtf8(text) == text, "decodeUtf8 is not idempotent");
    FUZZ_CHECK(text.size() <= 3 * bytes.size(), "more than one U+FFFD per byte");

    const std::string composed = quovan::nfc(text);
    FUZZ_CHECK(isValidUtf8(composed), "nfc gave invalid UTF-8");
    FUZZ_CHECK(quovan::nfc(composed) == composed, "nfc is not idempotent");

    // Each head is a scan from the start: the first few counts are enough.
    std::string_view previous;
    for (std::size_t count = 0; count <= 64; ++count) {
        const std::string_view head = quovan::graphemeHead(text, count);
        FUZZ_CHECK(text.starts_with(head), "graphemeHead is not a prefix");
        FUZZ_CHECK(head.starts_with(previous), "a longer head does not extend a shorter one");
        FUZZ_CHECK(isValidUtf8(head), "graphemeHead split a character");
        if (count == 0) FUZZ_CHECK(head.empty(), "graphemeHead(0) is not empty");
        if (count > 0 && !text.empty()) FUZZ_CHECK(head != previous, "a count took no cluster");
        if (head == text) break;
        previous = head;
    }
    FUZZ_CHECK(quovan::graphemeHead(text, text.size() + 1) == text,
               "more clusters asked for than there are, and not all given");
    return 0;
}
