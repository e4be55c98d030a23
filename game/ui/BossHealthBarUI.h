#pragma once
#include "platform/core/Component.h"
#include "platform/sequence/Sequence.h"

namespace sk {
class CanvasGroup;
class RectTransform;
}  // namespace sk

// The bar over the boss's head: a front bar that drops in throttled steps and a background bar
// that follows each step 0.3 s later. It keeps below the canvas's top and the screen's safe area,
// and fades out with its label once the boss has died.
class BossHealthBarUI : public sk::Component {
public:
    sk::RectTransform* BarImageMask = nullptr;
    sk::RectTransform* BGBarImageMask = nullptr;

    static constexpr float kBackgroundLag = 0.3f;
    static constexpr float kMinInterval = 0.1f;
    static constexpr float kMaxInterval = 0.45f;
    // The bar's pivot stays this far below the canvas's top, and its label at least
    // kEdgeMargin below it.
    static constexpr float kTopMargin = 60.f;
    static constexpr float kEdgeMargin = 12.f;
    // Seconds the bar and its label take to fade out once the boss has died.
    static constexpr float kFadeOutAfterDeath = 0.5f;

    void OnFirstFrame() override;
    void OnEnable() override;
    void OnUpdate() override;

    void SetProgress(float Progress);
    void SetProgressForced(float Progress);
    sk::Sequence Enum_SetProgress(float Progress);

    // Read-outs for tests and the headless dump.
    float GetTargetProgress() const { return TargetProgress; }
    float GetProgressSetTimeInterv() const { return ProgressSetTimeInterv; }
    float GetLastTimeProgressSet() const { return LastTimeProgressSet; }
    sk::RectTransform* GetPanelRectTrans() const { return PanelRectTrans; }

private:
    sk::RectTransform* Panel();
    // Over the boss's head, within the canvas and below its top and the screen's safe area.
    void Place();
    // The mask's horizontal size, keeping its anchors, to `Progress` x the panel's width.
    void SetMaskWidth(sk::RectTransform* mask, float Progress);

    sk::RectTransform* PanelRectTrans = nullptr;
    // The bar's own group, when it has one: faded out once the boss has died.
    sk::CanvasGroup* m_Group = nullptr;
    float TargetProgress = 1.0f;
    float LastTimeProgressSet = 0.f;
    float ProgressSetTimeInterv = kMinInterval;
};
