#pragma once

namespace sk {
class GameObject;
class Scene;
}  // namespace sk

namespace prefabs {

struct CanvasSettings {
    // Levels without upgrades (bonus levels) hide the whole upgrade group.
    bool IsShowUpgradeButtons = true;
};

// The main canvas in portrait reference layout (1080 x 1920): menu, gameplay, game over and game
// win screens, the time-up banner, pop-up templates, the joystick and the boss health bar. Every
// object that a MainCanvas field holds is named after the field; the start control is
// "StartButton", the lose screen's button "TryAgainButton", the win screen's "NextLevelButton".
sk::GameObject& BuildCanvas(sk::Scene& scene, const CanvasSettings& settings = {});

}  // namespace prefabs
