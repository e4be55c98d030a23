/*
 * Looks up the player and the canvas once and records the bar's starting width, or 0 when no bar
 * is set.
 */
#include "game/ui/PlayerProgressTarget.h"

#include "game/hole/PlayerController.h"
#include "game/ui/MainCanvas.h"
#include "platform/core/Scene.h"
#include "platform/ui/RectTransform.h"

void PlayerProgressTarget::OnFirstFrame() {
    sk::Scene& scene = gameObject().scene();
    m_Player = scene.FindObjectOfType<PlayerController>();
    m_BarW = m_BarImage ? m_BarImage->Rect().width : 0.f;
    m_MainCanvas = scene.FindObjectOfType<MainCanvas>();
}
