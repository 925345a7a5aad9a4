#include "memos/listing.h"

namespace quovan {

int listMemos(const std::optional<std::string>&, Io io) {
    putLine(io.out, "error: memos is not available in this build yet");
    return 1;
}

}  // namespace quovan
