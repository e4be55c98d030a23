/*
 * Turns content text into JSON and hands out its values with type and range checks, reporting
 * mistakes as a LevelFileError that carries the file and the place in it. ParseJsonText parses the
 * text while a watch follows the nesting to catch repeated keys. Readers then walk the result:
 * Field and Index give a child reader with a longer path and the same error list, and the typed
 * getters check one value. Without an error list a mistake passed to Note throws; with one it is
 * collected and the walk goes on.
 */
#include "content/JsonReader.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <utility>

#include "platform/core/TextFile.h"

using nlohmann::json;

namespace {

// A field written twice in one object would silently lose its first value; the parser does not
// say so, so the keys are watched while parsing.
class DuplicateKeyWatch {
public:
    // Called by the parser for each event; the stack holds one frame per open object or array.
    // Returning true keeps the value, so watching never changes what is parsed.
    bool operator()(int /*depth*/, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                m_Frames.push_back({false, 0, {}, {}});
                break;
            case json::parse_event_t::array_start:
                m_Frames.push_back({true, 0, {}, {}});
                break;
            case json::parse_event_t::key: {
                Frame& f = m_Frames.back();
                f.key = parsed.get<std::string>();
                // The key is stored before Path runs, so the path ends in the repeated field. Only
                // the first repeat is kept.
                if (!f.keys.insert(f.key).second && m_Duplicate.empty()) m_Duplicate = Path();
                break;
            }
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                m_Frames.pop_back();
                // The container just closed was itself an element if its parent is an array, so
                // the parent's index moves on only after the pop.
                Next();
                break;
            case json::parse_event_t::value:
                Next();
                break;
        }
        return true;
    }
    const std::string& Duplicate() const { return m_Duplicate; }

private:
    struct Frame {
        bool array;
        size_t index;
        std::string key;
        std::set<std::string> keys;
    };
    void Next() {
        if (!m_Frames.empty() && m_Frames.back().array) ++m_Frames.back().index;
    }
    // Joins the open frames from the root inwards: a second "kind" in the second entry of "units"
    // gives "units[1].kind".
    std::string Path() const {
        std::string p;
        for (const Frame& f : m_Frames) {
            if (f.array)
                p += "[" + std::to_string(f.index) + "]";
            else
                p += (p.empty() ? "" : ".") + f.key;
        }
        return p;
    }
    std::vector<Frame> m_Frames;
    std::string m_Duplicate;
};

}  // namespace

std::string ReadContentText(const std::filesystem::path& path) {
    std::string text, error;
    if (!sk::ReadTextFile(path, text, error)) throw LevelFileError(path.string(), "", error);
    return text;
}

json ParseJsonText(const std::string& text, const std::string& sourceName) {
    try {
        DuplicateKeyWatch watch;
        // The parser takes its callback by value; without std::ref the repeat would be noted in a
        // copy and lost here.
        json j = json::parse(text, std::ref(watch));
        if (!watch.Duplicate().empty())
            throw LevelFileError(sourceName, watch.Duplicate(), "the field is given twice");
        return j;
    } catch (const json::parse_error& e) {
        // Byte offsets are hard to find by hand; give the line and column.
        size_t line = 1, col = 1;
        for (size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        std::string what = e.what();
        auto pos = what.find("parse error");
        // Drops the library's bracketed exception id from the front of the message.
        if (pos != std::string::npos) what = what.substr(pos);
        throw LevelFileError(sourceName, "line " + std::to_string(line) + ", column " + std::to_string(col),
                             "not valid JSON (" + what + ")");
    } catch (const json::exception& e) {
        // Anything else the parser refuses (a number too large for a double, ...) is the file's
        // mistake too, never a reason to stop the program.
        std::string what = e.what();
        if (auto pos = what.find("] "); pos != std::string::npos) what = what.substr(pos + 2);
        throw LevelFileError(sourceName, "", "not valid JSON (" + what + ")");
    }
}

// The wording, article included, completes the "expected ..., found ..." messages of the readers.
const char* JsonTypeName(const json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "an integer";
        case json::value_t::number_float:
            return "a number";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        default:
            return "something else";
    }
}

// Stream formatting keeps limits short in messages: 0.5 stays "0.5", where std::to_string would
// give "0.500000".
std::string NumberText(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

void JsonReader::Note(const LevelFileError& e) const {
    if (!m_Errors) throw e;
    m_Errors->push_back(e);
}

void JsonReader::ExpectObject(std::initializer_list<const char*> allowed) const {
    if (!m_Value.is_object()) Fail(std::string("expected an object, found ") + JsonTypeName(m_Value));
    for (auto it = m_Value.begin(); it != m_Value.end(); ++it) {
        bool known = false;
        for (const char* a : allowed) known = known || it.key() == a;
        if (!known) {
            std::string list;
            for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
            // An unknown field goes through Note, so with an error list the remaining keys are
            // still checked.
            Note(LevelFileError(m_File, Child(it.key()), "unknown field (known fields: " + list + ")"));
        }
    }
}

JsonReader JsonReader::Field(const char* key) const {
    // contains is false for anything but an object, so a field asked of another type is reported
    // as missing. This throws even when there is an error list, since there is no value to read on
    // from.
    if (!m_Value.contains(key)) throw LevelFileError(m_File, Child(key), "missing required field");
    return JsonReader(m_File, m_Value.at(key), Child(key), m_Errors);
}

// An index past the end raises the JSON library's exception, not a LevelFileError, so callers keep
// i below the array's size.
JsonReader JsonReader::Index(size_t i) const {
    return JsonReader(m_File, m_Value.at(i), m_Path + "[" + std::to_string(i) + "]", m_Errors);
}

size_t JsonReader::ArraySize(size_t min, size_t max) const {
    size_t n = 0;
    Guard([&] {
        if (!m_Value.is_array()) Fail(std::string("expected an array, found ") + JsonTypeName(m_Value));
        // Set before the range check, so n is already bounded when the count is refused: 1200
        // entries with a max of 1000 leave 1000. A value that is not an array leaves 0.
        n = std::min(m_Value.size(), max);
        if (m_Value.size() < min || m_Value.size() > max)
            Fail("expected " + std::to_string(min) + " to " + std::to_string(max) + " entries, found " +
                 std::to_string(m_Value.size()));
    });
    return n;
}

int JsonReader::Int(long long min, long long max) const {
    if (!m_Value.is_number_integer())
        Fail(std::string("expected an integer, found ") + JsonTypeName(m_Value));
    // Unsigned values are capped at 2^62 before the cast, or 18446744073709551615 would turn into
    // -1 and could pass a range that allows it. A capped value appears in the message as
    // 4611686018427387904.
    long long v = m_Value.is_number_unsigned() ? static_cast<long long>(std::min<unsigned long long>(
                                                     m_Value.get<unsigned long long>(), 1ull << 62))
                                               : m_Value.get<long long>();
    if (v < min || v > max)
        Fail("value " + std::to_string(v) + " is out of range " + std::to_string(min) + " .. " +
             std::to_string(max));
    // The range check is what keeps this cast from losing bits, so min and max must themselves fit
    // an int.
    return static_cast<int>(v);
}

float JsonReader::Float(double min, double max, bool minExclusive) const {
    if (!m_Value.is_number()) Fail(std::string("expected a number, found ") + JsonTypeName(m_Value));
    double v = m_Value.get<double>();
    // NaN compares false with both limits, hence the separate finite test. The check is made on
    // the double, before narrowing; with minExclusive and a min of 0, a value of 0 is refused.
    if (!std::isfinite(v) || v < min || v > max || (minExclusive && v == min))
        Fail("value " + NumberText(v) + " is out of range " + (minExclusive ? "above " : "") +
             NumberText(min) + " .. " + NumberText(max));
    return static_cast<float>(v);
}

bool JsonReader::Bool() const {
    if (!m_Value.is_boolean()) Fail(std::string("expected true or false, found ") + JsonTypeName(m_Value));
    return m_Value.get<bool>();
}

std::string JsonReader::String(size_t maxLength) const {
    if (!m_Value.is_string()) Fail(std::string("expected a string, found ") + JsonTypeName(m_Value));
    std::string s = m_Value.get<std::string>();
    if (s.empty()) Fail("must not be empty");
    // Characters, not bytes: a name in another script is as long as it looks. The parser has
    // checked that the text is UTF-8, so every character has one lead byte.
    size_t characters = 0;
    for (unsigned char c : s) characters += (c & 0xC0) != 0x80;
    if (characters > maxLength) Fail("longer than " + std::to_string(maxLength) + " characters");
    // Bytes of a multi-byte UTF-8 character are all 0x80 or more, so testing single bytes finds
    // just real control characters such as tabs and newlines.
    for (unsigned char c : s)
        if (c < 0x20) Fail("contains a control character");
    return s;
}

sk::Vec3 JsonReader::Vec3(double limit) const {
    if (!m_Value.is_array() || m_Value.size() != 3)
        Fail(std::string("expected [x, y, z], found ") +
             (m_Value.is_array() ? "an array of " + std::to_string(m_Value.size()) : JsonTypeName(m_Value)));
    sk::Vec3 v;
    // Going through Index puts the component in the error's path, as in "position[1]" for y. Both
    // -limit and limit are accepted.
    for (int i = 0; i < 3; ++i) v[i] = Index(static_cast<size_t>(i)).Float(-limit, limit);
    return v;
}

sk::Vec2 JsonReader::Vec2(double min, double max) const {
    if (!m_Value.is_array() || m_Value.size() != 2)
        Fail(std::string("expected [x, z], found ") +
             (m_Value.is_array() ? "an array of " + std::to_string(m_Value.size()) : JsonTypeName(m_Value)));
    // The lower bound is exclusive for both components, so a min of 0 refuses a zero size, while
    // max itself is accepted.
    return {Index(0).Float(min, max, true), Index(1).Float(min, max, true)};
}
