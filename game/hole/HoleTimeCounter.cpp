#include "game/hole/HoleTimeCounter.h"

#include "game/hole/PlayerController.h"
#include "game/ui/Formats.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

void HoleTimeCounter::OnCreate() {
    PlayerHole = GetComponentInParent<PlayerController>();
}

void HoleTimeCounter::OnUpdate() {
    if (!PlayerHole) return;
    const float left = PlayerHole->GetCurrentTime();
    // Written when the seconds shown change, not every frame.
    const double shown = Formats::CountdownShown(left);
    if (TimeText && !(shown == m_Shown && TimeText->GetText() == m_Written)) {
        m_Written = Formats::CountdownText(left);
        TimeText->SetText(m_Written);
        m_Shown = shown;
    }
    // The hole's starting time is at least its base time; the check only keeps a hand-built
    // hole with no time from dividing by zero.
    const float full = PlayerHole->GetStartingTime();
    if (TimeBarImage) TimeBarImage->FillAmount = full > 0.f ? left / full : 0.f;
}
