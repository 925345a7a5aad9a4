/*
 * Writes the text by its length, so it needs no terminating null.
 */
#include "base/io.h"

namespace quovan {

void putLine(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

}  // namespace quovan
