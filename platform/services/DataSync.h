#pragma once
// Word that a file of the data folder has just been written for good (a committed change of the
// settings, an analytics event), for a platform that keeps the folder somewhere else as well: the
// web page copies it to the browser's storage at each word, coalesced.
// Offers: DataSync::SetHandler, DataSync::Written. Depends on nothing.
// Cannot: say which file changed, or wait for the copy: the handler only asks for one.
#include <functional>

namespace sk {

class DataSync {
public:
    // The one handler; none by default (a desktop's files are where they are kept).
    static void SetHandler(std::function<void()> handler);
    // Called by the writers after each write that reached the file.
    static void Written();
};

}  // namespace sk
