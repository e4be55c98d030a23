#pragma once
#include <stdexcept>
#include <string>

// A content file that cannot be used (a level, a build list). what(): "<file>: <field path>:
// <reason>", the field path left out when the mistake is the whole file's.
class LevelFileError : public std::runtime_error {
public:
    LevelFileError(std::string file, std::string field, std::string reason);
    const std::string& File() const { return m_File; }
    const std::string& Field() const { return m_Field; }
    const std::string& Reason() const { return m_Reason; }

private:
    std::string m_File, m_Field, m_Reason;
};
