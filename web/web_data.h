#pragma once
// Where the web view keeps the hub's web data (cookies, local storage, IndexedDB, everything
// WebKit's network process writes) and its caches: in folders of their own, never inside the
// folders whose scripts `--run` may start, where a page's stored data could be run as a script.
// Earlier versions kept the data in "quovan-hub/web" of the user's data folder, which is one of
// those folders; it is moved once, at start, so that sign-ins survive. The folders themselves
// are decided in base/app_folders (webDataFolders).

#include <string>
#include <vector>

#include "base/app_folders.h"

namespace quovan::web {

enum class WebDataMove {
    nothingToMove,  // no folder at the old place
    renamed,        // the folder now lies at the new place (same file system)
    copied,         // copied to the new place, then removed from the old
    copiedOldKept,  // copied to the new place; the old copy could not be removed entirely
    linked,         // the old place was a link: a link to the same data now lies at the new place
    newExists,      // something is at the new place already: nothing moved, nothing replaced
    failed,         // could not be moved or copied: the old data stays where it was
};

struct WebDataMoveResult {
    WebDataMove outcome = WebDataMove::nothingToMove;
    std::string message;  // one line for standard error; empty when all went well
};

// Moves the folder `from` to `to`, never losing data: a rename when both lie on one file system;
// otherwise a copy (every file synced) under a temporary name beside `to`, which takes its name
// only when complete, and only then the old folder is removed. A link at `from` (the user's data
// kept elsewhere) is not moved as it is, which would break a relative link: a link to the same
// data, by its absolute path, takes the new place, and then the old link goes; a dangling link is
// nothing to move. Nothing at `to` is ever replaced, and a failure leaves `from` as it was and
// `to` unmade. Missing parents of `to` are made (mode 0700).
WebDataMoveResult moveWebData(const std::string& from, const std::string& to);

// Keeps the folder for the user alone (mode 0700), as a browser keeps its profile: it holds the
// sign-ins' cookies, and WebKit makes the folders it lacks readable by everyone. Makes it and its
// missing parents, and narrows the folder itself where an earlier start left it open. Answers 0
// or the errno of what failed; a folder of another user is left alone (EPERM).
int keepPrivate(const std::string& folder);

// Where this run keeps the web data and caches, once what earlier versions left is dealt with.
struct WebDataPlace {
    enum class Data {
        atNewPlace,  // the folder the app keeps its data in (moved there, or there already)
        atOldPlace,  // the move failed: this run uses the earlier version's data where it is, and
                     // the next start tries the move again
        inMemory,    // no usable folder: cookies and site data last only while the app runs
    };
    Data where = Data::inMemory;
    std::string data;   // empty: in memory
    std::string cache;  // likewise
    WebDataMove move = WebDataMove::nothingToMove;
    std::vector<std::string> notes;  // lines for standard error
    friend bool operator==(const WebDataPlace&, const WebDataPlace&) = default;
};

// Moves the data of earlier versions to `folders.data` and keeps the data and cache folders to
// the user alone. Never hands over a path that leads nowhere (a dangling link), and never an
// empty new folder in place of data that a failed move left behind: the user stays signed in.
// Only the instance that runs may call it, before WebKit opens any of the data.
WebDataPlace placeWebData(const WebDataFolders& folders);

}  // namespace quovan::web
