#pragma once

namespace sk {
class GameObject;
class Scene;
}  // namespace sk

namespace prefabs {

// The menu's lines under the title, on a fight level and on a bonus level.
inline constexpr const char* kSubtitle = "SWALLOW THE ARMY";
inline constexpr const char* kHint = "DRAG TO MOVE THE HOLE";
inline constexpr const char* kBonusSubtitle = "BONUS LEVEL: NO BOSS";
inline constexpr const char* kBonusHint = "ALL THE GOLD YOU\nSWALLOW IS YOURS";
// The win screen's line under its title: a won fight resets the upgrade tracks.
inline constexpr const char* kUpgradesResetText = "UPGRADES RESET EACH LEVEL";

struct CanvasSettings {
    // Levels without upgrades (bonus levels) hide the whole upgrade group.
    bool IsShowUpgradeButtons = true;
    // A bonus level's menu says so, and that the gold is the prize (there is no boss).
    bool IsBonusLevel = false;
};

// The main canvas in portrait reference layout (1080 x 1920): menu, gameplay, game over and game
// win screens, the time-up banner, pop-up templates, the joystick and the boss health bar. Every
// object that a MainCanvas field holds is named after the field; the start control is
// "StartButton", the lose screen's button "TryAgainButton", the win screen's "NextLevelButton".
sk::GameObject& BuildCanvas(sk::Scene& scene, const CanvasSettings& settings = {});

}  // namespace prefabs
