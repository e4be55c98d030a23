/*
 * Declares the score label component that MainCanvas::DisplayScorePanel fills in after spawning.
 */
#pragma once
#include "platform/core/Component.h"

namespace sk {
class Text;
}

// The score pop-up's label: "+25$".
class ItemScorePanel : public sk::Component {
public:
    sk::Text* m_ScoreText = nullptr;

    void SetScoreText(int ScoreValue);
};
