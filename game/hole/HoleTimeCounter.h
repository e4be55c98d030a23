#pragma once
#include <cmath>
#include <string>

#include "platform/core/Component.h"

namespace sk {
class Text;
class Image;
}  // namespace sk
class PlayerController;

// The countdown display riding on the hole: seconds left and a bar of the share of time left.
class HoleTimeCounter : public sk::Component {
public:
    sk::Text* TimeText = nullptr;
    sk::Image* TimeBarImage = nullptr;

    void OnCreate() override;
    void OnFirstFrame() override {}
    void OnUpdate() override;

private:
    PlayerController* PlayerHole = nullptr;
    // The seconds last written, and the text (another writer of the text is written over).
    double m_Shown = std::nan("");
    std::string m_Written;
};
