/*
 * Keeps one line of text and the moment it runs out, and draws it over the frame until then.
 */
#include "app/ScreenNotice.h"

#include <utility>

#include "platform/render/gl/Renderer.h"

namespace app {
namespace {

// Long enough to read a file name.
constexpr std::chrono::milliseconds kShown{2500};

}  // namespace

void ScreenNotice::Show(std::string text) {
    if (text.empty()) return;
    m_Text = std::move(text);
    m_Until = std::chrono::steady_clock::now() + kShown;
}

void ScreenNotice::Draw(sk::Renderer& renderer, int width, int height) {
    if (m_Text.empty()) return;
    // Expiry happens here, so an old text stays stored until the next Draw.
    if (std::chrono::steady_clock::now() >= m_Until) {
        m_Text.clear();
        return;
    }
    renderer.DrawNotice(m_Text, width, height);
}

}  // namespace app
