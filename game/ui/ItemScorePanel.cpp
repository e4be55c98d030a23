/*
 * Writes a score into the pop-up's label, when one is set.
 */
#include "game/ui/ItemScorePanel.h"

#include "game/ui/Formats.h"
#include "platform/ui/Text.h"

void ItemScorePanel::SetScoreText(int ScoreValue) {
    if (m_ScoreText) m_ScoreText->SetText(Formats::ScoreText(ScoreValue));
}
