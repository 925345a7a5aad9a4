#include "memos/copy.h"

namespace quovan {

int copyMemo(const std::string&, const std::string&, Io io) {
    putLine(io.out, "error: copy is not available in this build yet");
    return 1;
}

}  // namespace quovan
