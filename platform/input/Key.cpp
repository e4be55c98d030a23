/*
 * Translates between key values and their text names through one table indexed by the enum value:
 * a key is looked up by index, a name by a linear scan that ignores case.
 */
#include "platform/input/Key.h"

#include <array>
#include <cctype>
#include <string>

namespace sk {
namespace {

// Entry i names the key whose value is i, so the order here must match the enum; swapping two
// entries would make both lookups return the wrong key.
constexpr std::array<std::string_view, kKeyCount> kNames = {
    "A",    "B",    "C",    "D",   "E",      "F",     "G",      "H",    "I",     "J",    "K",
    "L",    "M",    "N",    "O",   "P",      "Q",     "R",      "S",    "T",     "U",    "V",
    "W",    "X",    "Y",    "Z",   "Num0",   "Num1",  "Num2",   "Num3", "Num4",  "Num5", "Num6",
    "Num7", "Num8", "Num9", "F1",  "F2",     "F3",    "F4",     "F5",   "F6",    "F7",   "F8",
    "F9",   "F10",  "F11",  "F12", "Escape", "Space", "Return", "Left", "Right", "Up",   "Down",
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

std::optional<Key> KeyFromName(std::string_view name) {
    // A bare digit is not in the table, so it is counted from Num0: "7" gives Num0 + 7, which is
    // Num7.
    if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0])))
        return static_cast<Key>(static_cast<int>(Key::Num0) + (name[0] - '0'));
    for (int i = 0; i < kKeyCount; ++i) {
        if (EqualsIgnoreCase(name, kNames[i])) return static_cast<Key>(i);
    }
    // Common spellings from other tools.
    if (EqualsIgnoreCase(name, "Esc")) return Key::Escape;
    if (EqualsIgnoreCase(name, "Enter")) return Key::Return;
    return std::nullopt;
}

std::string_view KeyName(Key key) {
    int i = static_cast<int>(key);
    if (i < 0 || i >= kKeyCount) return "?";
    return kNames[i];
}

}  // namespace sk
