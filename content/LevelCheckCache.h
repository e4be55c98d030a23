#pragma once
#include <filesystem>
#include <set>
#include <string>
#include <vector>

// The level files this build of the game has checked and found valid, by the hash of their text,
// kept in a small file between runs so that a start checks only the files that changed since.
// Depends on platform/core (the bounded reader). Limits: it is a cache, never the truth: a file it
// cannot read or write costs a check, nothing else; an entry counts only for the build that wrote
// it (another build may check by other rules); a broken file is never entered.
class LevelCheckCache {
public:
    // `checker` names this build (its id); `file` empty, or a checker that cannot be written on
    // one line, keeps the entries for this run only.
    LevelCheckCache(std::filesystem::path file, std::string checker);

    // `textHash` is the hex hash of a level file's whole text (sk::Fnv1a).
    bool Knows(const std::string& textHash) const;
    void Add(const std::string& textHash);
    // Adds this build's entries of another such file (the checks a site ships with its levels);
    // a file that cannot be read adds nothing.
    void AddFrom(const std::filesystem::path& other);
    // Writes the file when something was added: whole, through a temporary file renamed over the
    // old one, so that a game starting meanwhile reads the old list or the new one, never half.
    // Other builds' entries are kept, the oldest dropped beyond a few hundred.
    void Save();

    const std::filesystem::path& File() const { return m_File; }

private:
    std::filesystem::path m_File;
    std::string m_Checker;
    std::set<std::string> m_Known;
    // Lines of the file that belong to other builds, as read.
    std::vector<std::string> m_Others;
    bool m_Changed = false;
};
