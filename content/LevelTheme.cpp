/*
 * Turns a setting into its word and back; the search is exact and runs over kLevelThemes through
 * ToString, so a new setting needs an entry in both.
 */
#include "content/LevelTheme.h"

const char* ToString(LevelTheme theme) {
    switch (theme) {
        case LevelTheme::Grass:
            return "grass";
        case LevelTheme::Desert:
            return "desert";
        case LevelTheme::Snow:
            return "snow";
        case LevelTheme::Night:
            return "night";
    }
    return "grass";
}

std::optional<LevelTheme> LevelThemeFromString(const std::string& name) {
    for (LevelTheme t : kLevelThemes)
        if (name == ToString(t)) return t;
    return std::nullopt;
}

const char* LevelThemeNames() {
    return "grass, desert, snow or night";
}
