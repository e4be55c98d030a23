/*
 * Builds square fields of n units from a fixed mix and plays them headless, adding up the time
 * spent inside the engine's frames. A StressRun prepares the settings, the input and a one-scene
 * build list, then loads that scene. StartCollecting must succeed before the frames count as
 * collecting.
 */
#include "bench/common/StressRun.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "content/BuildList.h"
#include "game/flow/GameController.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/input/Input.h"
#include "platform/services/MemorySettingsStore.h"
#include "platform/services/Settings.h"

namespace bench {

LevelFile StressLevel(int n) {
    // The mix of a fight level as it once shipped, kept with the benchmarks so that tuning the
    // campaign never moves their figures.
    static const LevelFile mix =
        LoadLevelFile(DefaultLevelsDir() / ".." / ".." / "bench" / "levels" / "stress-mix.json");
    LevelFile level = mix;
    level.Path.clear();
    level.Name = "Stress" + std::to_string(n);
    level.Units.clear();
    level.Props.clear();
    const float spacing = 2.6f;
    // The smallest square that holds n units: n = 10 gives side 4 and half 3.9, so columns run
    // from -3.9 to 3.9 and the third row holds just two.
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const float half = 0.5f * spacing * static_cast<float>(side - 1);
    for (int i = 0; i < n; ++i) {
        LevelUnit u = mix.Units[static_cast<size_t>(i) % mix.Units.size()];
        sk::Vec3 at{-half + spacing * static_cast<float>(i % side), 0.f,
                    -half + spacing * static_cast<float>(i / side)};
        sk::Vec3 offset = at - u.Position;
        u.Position = at;
        // Riders carry level positions of their own, so without the same shift they would stay
        // where the mix had them.
        for (LevelUnit& r : u.Riders) r.Position += offset;
        level.Units.push_back(u);
    }
    const float extent = 2.f * half + 12.f;
    level.Ground.Center = {0.f, 0.f, 0.f};
    level.Ground.Size = {extent, extent + 20.f};
    level.Hole.Position = {0.f, 0.f, -half - 4.f};
    level.Boss.Position = {0.f, 0.f, half + 8.f};
    return level;
}

const LevelFile& Level(int n) {
    // Map nodes do not move, so a reference handed out earlier stays valid when another size is
    // added.
    static std::map<int, LevelFile> made;
    auto it = made.find(n);
    if (it == made.end()) it = made.emplace(n, StressLevel(n)).first;
    return it->second;
}

StressRun::StressRun(const LevelFile& level) {
    sk::Log::SetEcho(false);
    sk::Log::ClearLines();
    setenv("SK_AUDIO", "off", 1);
    sk::Screen::SetSize(540, 960);
    sk::Settings::Use(std::make_unique<sk::MemorySettingsStore>());
    engine = std::make_unique<sk::Engine>();
    engine->Module<sk::Input>();
    engine->SetBuildList({MakeLevelScene(level)});
    engine->LoadSceneNow(0);
}

void StressRun::Frame(bool steer) {
    if (steer) bot.Step();
    auto t0 = Clock::now();
    engine->Frame(kFrame);
    frameTime += Clock::now() - t0;
}

bool StressRun::Collecting() const {
    return GameController::Instance && GameController::Instance->GetIsCollectingSoldiers();
}

bool StressRun::StartCollecting() {
    // At most 600 frames, 10 s of game time; they add to frameTime too, so TimeCollecting works
    // from a difference.
    for (int f = 0; f < 600 && !Collecting(); ++f) Frame();
    return Collecting();
}

}  // namespace bench
