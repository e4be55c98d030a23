#pragma once
#include <chrono>
#include <string>

namespace sk {
class Renderer;
}

namespace app {

// A line shown over the game for a few seconds on the real clock (F9's "Replay saved"), in the
// desktop window and on the web page alike.
class ScreenNotice {
public:
    // From now on, in place of the one shown; an empty text changes nothing.
    void Show(std::string text);
    // Draws it over the frame while it lasts.
    void Draw(sk::Renderer& renderer, int width, int height);

private:
    std::string m_Text;
    std::chrono::steady_clock::time_point m_Until;
};

}  // namespace app
