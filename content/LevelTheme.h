#pragma once
#include <optional>
#include <string>

// The setting a level is played in: the ground's colours, the scenery, the sky and its fog, the
// light and the boss's armour. Looks only: a level plays the same in every setting.
enum class LevelTheme { Grass, Desert, Snow, Night };

inline constexpr LevelTheme kLevelThemes[] = {LevelTheme::Grass, LevelTheme::Desert, LevelTheme::Snow,
                                              LevelTheme::Night};

// "grass", "desert", "snow", "night".
const char* ToString(LevelTheme theme);
std::optional<LevelTheme> LevelThemeFromString(const std::string& name);
// The names above, for messages: "grass, desert, snow or night".
const char* LevelThemeNames();
