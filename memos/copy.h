#pragma once

#include <string>
#include <string_view>

#include "base/io.h"

namespace quovan {

// Copies one recording into a folder of the workspace and answers the exit status.
int copyMemo(const std::string& file, const std::string& to, Io io);

// The folders the copy works between, so that tests can use their own.
struct CopyPlaces {
    std::string recordings;
    std::string workspace;
};

int copyMemoIn(const CopyPlaces& places, const std::string& file, const std::string& to, Io io);

// The "ostrel mission" workspace folder in the user's cloud drive; computed once.
const std::string& workspace();

// A plain recording name: no "/", no leading ".", extension exactly "m4a" or "qta".
bool isRecordingFileName(std::string_view file);

// Copies the regular file `source` into `folder` as `name`, never replacing anything there:
// the data goes to a temporary file first, which takes the name only while it is free.
// Nothing of the attempt is left behind on failure. Answers 0 or an errno value.
int copyWithoutReplacing(const std::string& source, const std::string& folder,
                         const std::string& name);

}  // namespace quovan
