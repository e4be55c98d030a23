#pragma once
#include <optional>
#include <string_view>

namespace sk {

// Keyboard keys the game and its developer shortcuts use.
enum class Key {
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Escape,
    Space,
    Return,
    Left,
    Right,
    Up,
    Down,
};

inline constexpr int kKeyCount = static_cast<int>(Key::Down) + 1;

// Names as input scripts write them: "A".."Z", "0".."9" (or "Num0".."Num9"), "F1".."F12",
// "Escape", "Space", "Return", "Left", "Right", "Up", "Down". Letters and names ignore case.
std::optional<Key> KeyFromName(std::string_view name);
// The canonical name of a key ("A", "Num0", "F12", "Escape").
std::string_view KeyName(Key key);

}  // namespace sk
