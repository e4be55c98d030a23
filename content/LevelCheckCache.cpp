#include "content/LevelCheckCache.h"

#include <sstream>
#include <system_error>
#include <utility>

#include "platform/core/Log.h"
#include "platform/core/TextFile.h"

namespace {

// A line is "<checker> <hash>"; this many are far more than the builds a machine keeps.
constexpr size_t kMaxLines = 512;
constexpr size_t kMaxFileBytes = 64u << 10;

bool OneWord(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (c <= ' ' || c == 0x7f) return false;
    return true;
}

}  // namespace

LevelCheckCache::LevelCheckCache(std::filesystem::path file, std::string checker)
    : m_File(std::move(file)), m_Checker(std::move(checker)) {
    if (!OneWord(m_Checker)) m_File.clear();
    if (m_File.empty()) return;
    std::string text, error;
    if (!sk::ReadTextFile(m_File, text, error, kMaxFileBytes)) return;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        std::string checker = line.substr(0, space), hash = line.substr(space + 1);
        if (!OneWord(checker) || !OneWord(hash)) continue;
        if (checker == m_Checker)
            m_Known.insert(std::move(hash));
        else if (m_Others.size() < kMaxLines)
            m_Others.push_back(std::move(line));
    }
}

bool LevelCheckCache::Knows(const std::string& textHash) const {
    return m_Known.count(textHash) > 0;
}

void LevelCheckCache::Add(const std::string& textHash) {
    if (!OneWord(textHash)) return;
    m_Changed = m_Known.insert(textHash).second || m_Changed;
}

void LevelCheckCache::AddFrom(const std::filesystem::path& other) {
    if (other.empty()) return;
    for (const std::string& hash : LevelCheckCache(other, m_Checker).m_Known) Add(hash);
}

void LevelCheckCache::Save() {
    if (m_File.empty() || !m_Changed) return;
    m_Changed = false;
    std::string text;
    size_t lines = 0;
    for (const std::string& hash : m_Known) {
        text += m_Checker + " " + hash + "\n";
        ++lines;
    }
    for (const std::string& line : m_Others) {
        if (++lines > kMaxLines) break;
        text += line + "\n";
    }
    std::error_code ec;
    if (m_File.has_parent_path()) std::filesystem::create_directories(m_File.parent_path(), ec);
    // Whole or not at all, under a fresh name of its own then renamed: two games saving at the
    // same moment each write their own file, the last rename wins. A FIFO, a device or a link
    // planted at the file is refused, never written through.
    std::string error;
    if (!sk::WriteTextFile(m_File, text, error, "the kept level checks"))
        sk::Log::Warn("level checks: " + m_File.string() + ": " + error +
                      "; the levels are checked again next time");
}
