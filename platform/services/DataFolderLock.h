#pragma once
#include <filesystem>
#include <string>

namespace sk {

// One copy of the game at a time on a data folder. The lock is an advisory lock (flock) on a
// file in the folder: held while this object lives, and let go by the kernel when the process
// ends in any way, so a killed game leaves no stale lock behind. The holder's pid is written
// into the file so that a second copy can say who has the folder.
class DataFolderLock {
public:
    enum class State {
        Held,      // this process has the folder
        Taken,     // another process has it: HolderPid() says which
        Unusable,  // no lock file can be made there (the folder is out of reach or read-only)
    };
    // `fileName`: the lock file's name in the folder, the game's to choose.
    DataFolderLock(const std::filesystem::path& folder, const std::string& fileName);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    State GetState() const { return m_State; }
    // The pid written by the holder; 0 when it could not be read.
    long HolderPid() const { return m_HolderPid; }
    // Why the lock could not be taken.
    const std::string& Error() const { return m_Error; }

private:
    int m_Fd = -1;
    State m_State = State::Unusable;
    long m_HolderPid = 0;
    std::string m_Error;
};

}  // namespace sk
