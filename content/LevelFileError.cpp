/*
 * Joins file, field and reason into one message before the constructor moves the strings away; the
 * base class is initialised first, while they are still whole.
 */
#include "content/LevelFileError.h"

#include <utility>

namespace {

std::string Message(const std::string& file, const std::string& field, const std::string& reason) {
    std::string m = file + ": ";
    if (!field.empty()) m += field + ": ";
    return m + reason;
}

}  // namespace

LevelFileError::LevelFileError(std::string file, std::string field, std::string reason)
    : std::runtime_error(Message(file, field, reason)),
      m_File(std::move(file)),
      m_Field(std::move(field)),
      m_Reason(std::move(reason)) {}
