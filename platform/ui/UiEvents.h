#pragma once
#include <map>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace sk {

class Button;
class Canvas;
struct Finger;

// Routes fingers to buttons. A finger that goes down on a button presses it; when that finger
// comes up over the same button, the button is clicked. Fingers still reach every other Input
// subscriber as well.
//
// What a tap hits: the topmost raycast target under the point, topmost meaning drawn last
// (later in hierarchy order). Only the trees of enabled Canvases are looked at, so a scene's
// other objects cost a tap nothing. Raycast targets are Buttons (their own rectangle), Images with
// RaycastTarget and Texts with RaycastTarget. Skipped: objects inactive in the hierarchy,
// disabled components, subtrees under a CanvasGroup that does not block raycasts, and subtrees
// whose effective CanvasGroup alpha is 0 (invisible UI neither takes nor blocks taps). The hit
// belongs to the nearest Button on the hit object or its parents; if there is none, or it cannot
// be clicked, the tap hits no button: a panel or a disabled button over another button blocks it.
class UiEvents : public EngineModule {
public:
    explicit UiEvents(Engine& engine);
    ~UiEvents() override;

    static UiEvents& Get();
    // The button a tap at `px` (screen pixels) would press, or null.
    static Button* RaycastButton(Vec2 px);
    Button* Raycast(Vec2 px);

    // Canvases refresh their size at every input step.
    void RegisterCanvas(Canvas& canvas);
    void UnregisterCanvas(Canvas& canvas);
    void RefreshCanvases();

    void BeginFrame() override;
    void SceneUnloaded() override;

private:
    void OnDown(const Finger& f);
    void OnUp(const Finger& f);
    void Release(int fingerId);

    Engine& m_Engine;
    std::vector<int> m_Tokens;
    std::vector<Ref<Canvas>> m_Canvases;
    std::map<int, Ref<Button>> m_Pressed;
};

}  // namespace sk
