#pragma once
// The game's creation in short steps, for a start that must not hold its thread for long (the
// web page, which runs one step per browser task behind its loading screen): the level list, the
// data folder's lock, the settings store's opening phase by phase, the engine, the names a level
// may not give its objects, the first level's parse, and its scene. Game::Create runs every step
// in a row, so a run made either way is the same game, with the same messages.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Game.h"

class BuildListLoad;
class LevelCheckCache;
namespace sk {
class SqliteSettingsStore;
}

namespace app {

class GameStart {
public:
    // `beforeFirstScene` as Game::Create's; `created` runs on the game once its first scene is
    // built, as the last piece of the last step (a recording starts there).
    explicit GameStart(const Options& options, std::function<void(sk::Engine&)> beforeFirstScene = {},
                       std::function<void(Game&)> created = {});
    ~GameStart();
    GameStart(const GameStart&) = delete;
    GameStart& operator=(const GameStart&) = delete;

    // Does the next piece of the creation; true once it is over, made or failed.
    bool Step();
    // Runs what is left, then hands over the game: null with `error` set (and `exitCode`, if
    // given) as Game::Create says.
    std::unique_ptr<Game> Finish(std::string& error, int* exitCode = nullptr);

private:
    enum class Stage { Levels, Lock, Store, Engine, Names, Parse, Scene, Over };
    void Levels();
    void Lock();
    void Store();
    void MakeEngine();
    void Failed(std::string error, int exitCode = 2);

    Options m_Options;
    std::function<void(sk::Engine&)> m_BeforeFirstScene;
    std::function<void(Game&)> m_Created;
    Stage m_Stage = Stage::Levels;
    std::unique_ptr<LevelCheckCache> m_Checks;
    std::unique_ptr<BuildListLoad> m_List;
    std::vector<sk::SceneDef> m_Scenes;
    int m_Start = 0;
    bool m_Persistent = false;
    bool m_NoHome = false;
    std::unique_ptr<Game> m_Game;
    std::unique_ptr<sk::SqliteSettingsStore> m_Store;
    std::string m_Error;
    int m_ExitCode = 2;
};

}  // namespace app
