#pragma once
// The JSON layer of the content files: the parse (with the line and column of a syntax mistake,
// and a field given twice refused, which the library would let through) and a reader that names
// every field it reads, so that every error says where it is. Depends on nlohmann-json and
// platform/core (the bounded file reader). Limits: knows no field of any file: the level rules
// and the build list say what they expect; texts are read whole (a few MB at most).
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/LevelFileError.h"
#include "platform/core/Math.h"

// The whole text of a content file (bounded, regular files only); throws LevelFileError.
std::string ReadContentText(const std::filesystem::path& path);

// The JSON of a text; `sourceName` names it in errors. Throws LevelFileError for text that is
// not JSON, and for an object that gives one field twice.
nlohmann::json ParseJsonText(const std::string& text, const std::string& sourceName);

// "an integer", "a string", ...: what a value is, for messages.
const char* JsonTypeName(const nlohmann::json& value);
// A number as the messages show it (shortest form).
std::string NumberText(double v);

using LevelErrorList = std::vector<LevelFileError>;

// Walks a JSON value, naming every field it reads so that errors can say where they are. With an
// error list, Guard() notes an error and reading goes on with the next field; without one, the
// first error is thrown. The file name and the value must outlive the reader.
class JsonReader {
public:
    JsonReader(const std::string& file, const nlohmann::json& value, std::string path,
               LevelErrorList* errors = nullptr)
        : m_File(file), m_Value(value), m_Path(std::move(path)), m_Errors(errors) {}

    [[noreturn]] void Fail(const std::string& reason) const { throw LevelFileError(m_File, m_Path, reason); }

    // Runs `read`; false when it failed (the error is noted, or thrown without a list).
    template <class F>
    bool Guard(F&& read) const {
        try {
            read();
            return true;
        } catch (const LevelFileError& e) {
            Note(e);
            return false;
        }
    }
    void Note(const LevelFileError& e) const;
    size_t ErrorCount() const { return m_Errors ? m_Errors->size() : 0; }

    const nlohmann::json& value() const { return m_Value; }
    const std::string& path() const { return m_Path; }

    // An object whose every key is in `allowed`; each other key is noted as unknown.
    void ExpectObject(std::initializer_list<const char*> allowed) const;
    bool Has(const char* key) const { return m_Value.contains(key); }
    // A required field; throws when it is missing.
    JsonReader Field(const char* key) const;
    JsonReader Index(size_t i) const;

    // The number of entries to read: with an error list, a wrong count is noted and the entries
    // that can be read are: none of something that is not an array, the first `max` of a longer one.
    size_t ArraySize(size_t min, size_t max) const;
    int Int(long long min, long long max) const;
    float Float(double min, double max, bool minExclusive = false) const;
    bool Bool() const;
    // Not empty, at most `maxLength` characters (not bytes), no control characters.
    std::string String(size_t maxLength = 200) const;
    // [x, y, z], each within ±limit.
    sk::Vec3 Vec3(double limit = 10000.0) const;
    // [x, z], each above min up to max.
    sk::Vec2 Vec2(double min, double max) const;

private:
    std::string Child(const std::string& key) const { return m_Path.empty() ? key : m_Path + "." + key; }

    const std::string& m_File;
    const nlohmann::json& m_Value;
    std::string m_Path;
    LevelErrorList* m_Errors;
};
