// Played levels drawn from instances kept between frames: every frame shows what a batcher
// built from nothing shows, while the kept one follows the scene's changes of shape (units
// swallowed, fighters released and killed, pop-ups, sounds and effects made and destroyed)
// without building afresh except for a new scene; a copy of its upload given only the ranges
// it names as changed stays the same as the upload.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <span>
#include <string>

#include "app/Bot.h"
#include "app/Game.h"
#include "app/Headless.h"
#include "game/flow/GameController.h"
#include "game/flow/MainGameManager.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/render/gl/Renderer.h"
#include "platform/render/gl/SceneBatcher.h"
#include "tests/platform/render/ShownInstances.h"

namespace {

// Everything but the order of instances within a batch and of the shadows: the view, the sun,
// the canvases and panels (drawn in their order), the particles (in theirs).
void ExpectSameFrame(const sk::SceneBatcher& kept, const sk::SceneBatcher& fresh) {
    EXPECT_EQ(kept.ObjectCount(), fresh.ObjectCount());
    EXPECT_TRUE(ShownInstances(kept) == ShownInstances(fresh));
    EXPECT_EQ(kept.ShadowCount(), fresh.ShadowCount());
    EXPECT_TRUE(kept.ViewProj() == fresh.ViewProj());
    EXPECT_EQ(kept.LightDir(), fresh.LightDir());
    EXPECT_EQ(kept.Canvases(), fresh.Canvases());
    ASSERT_EQ(kept.WorldUi(), fresh.WorldUi());
    for (size_t i = 0; i < kept.WorldUi().size(); ++i)
        EXPECT_TRUE(kept.WorldUiMatrix(i) == fresh.WorldUiMatrix(i));
    ASSERT_EQ(kept.ParticleCount(), fresh.ParticleCount());
    EXPECT_EQ(0, std::memcmp(kept.Upload().data() + kept.ParticleOffset(),
                             fresh.Upload().data() + fresh.ParticleOffset(),
                             kept.ParticleCount() * sizeof(sk::Instance)));
}

struct PlayCase {
    int level;
    int outcomes;  // levels the bot plays: a second one swaps the scene
};

class KeptFramesTest : public testing::TestWithParam<PlayCase> {};

TEST_P(KeptFramesTest, EveryFrameShowsWhatAFreshBatcherShows) {
    sk::Log::SetEcho(false);
    app::ParseResult parsed =
        app::ParseCommandLine({"--headless", "--level", std::to_string(GetParam().level)});
    ASSERT_EQ(parsed.error, "");
    std::string error;
    auto game = app::Game::Create(parsed.options, error);
    ASSERT_NE(game, nullptr) << error;
    sk::Engine& engine = game->engine();
    app::Bot bot(GetParam().outcomes, true);
    sk::SceneBatcher kept;
    std::vector<sk::Instance> copy;
    uint64_t copySerial = 0;
    int followedFrames = 0;
    uint64_t sceneId = 0;
    int scenes = 0, frames = 0, shapeFrames = 0;
    uint64_t changesSeen = 0;
    bool sawFight = false;
    std::map<sk::ShapeChange::Kind, int> kinds;
    while (bot.Step() && frames < 20000) {
        engine.Frame(app::kHeadlessFrame);
        ++frames;
        sk::Scene* scene = engine.ActiveScene();
        ASSERT_NE(scene, nullptr);
        if (scene->Id() != sceneId) {
            sceneId = scene->Id();
            ++scenes;
        } else if (scene->ShapeChangeCount() != changesSeen) {
            ++shapeFrames;
            std::span<const sk::ShapeChange> changes;
            ASSERT_TRUE(scene->ShapeChangesSince(changesSeen, changes));
            for (const sk::ShapeChange& c : changes) ++kinds[c.kind];
        }
        changesSeen = scene->ShapeChangeCount();
        MainGameManager* mgm = MainGameManager::Instance();
        if (mgm && mgm->GameStarted() && GameController::Instance &&
            !GameController::Instance->GetIsCollectingSoldiers())
            sawFight = true;
        sk::RenderStats keptStats, freshStats;
        kept.Prepare(scene, 540, 960, keptStats);
        sk::SceneBatcher fresh;
        fresh.Prepare(scene, 540, 960, freshStats);
        SCOPED_TRACE(testing::Message() << "frame " << frames << " of " << scene->Name());
        EXPECT_EQ(keptStats.Instances, freshStats.Instances);
        ExpectSameFrame(kept, fresh);
        // The GPU's copy, as the passes keep it: only what changed sent, unless all must be.
        const std::vector<sk::Instance>& upload = kept.Upload();
        copy.resize(upload.size());  // the particles at the end come and go
        const bool followed = kept.ChangedSince(copySerial, [&](size_t first, size_t count) {
            ASSERT_LE(first + count, upload.size());
            std::memcpy(&copy[first], &upload[first], count * sizeof(sk::Instance));
        });
        if (!followed) copy = upload;
        copySerial = kept.UploadSerial();
        followedFrames += followed;
        EXPECT_EQ(0, std::memcmp(copy.data(), upload.data(), copy.size() * sizeof(sk::Instance)));
        if (HasFailure()) break;  // one frame's report is enough
    }
    EXPECT_EQ(bot.Results().size(), static_cast<size_t>(GetParam().outcomes));
    EXPECT_TRUE(sawFight);
    // The shape changed on many frames, in every way play changes it, and was followed there.
    EXPECT_GT(shapeFrames, 100);
    for (auto kind :
         {sk::ShapeChange::Kind::Added, sk::ShapeChange::Kind::Removed, sk::ShapeChange::Kind::Moved,
          sk::ShapeChange::Kind::Activation, sk::ShapeChange::Kind::Components})
        EXPECT_GT(kinds[kind], 0) << static_cast<int>(kind);
    EXPECT_EQ(kept.Rebuilds(), static_cast<uint64_t>(scenes));
    EXPECT_GT(followedFrames, frames / 2) << "most frames send only what changed";
    // Units swallowed, released and killed leave the upload's layout as it was: it is laid out
    // again only when a part outgrows its room, a few times a scene.
    EXPECT_LE(frames - followedFrames, 12 * scenes);
}

// A fight level twice (a win and the next level, or a try again), and the first level.
INSTANTIATE_TEST_SUITE_P(Levels, KeptFramesTest, testing::Values(PlayCase{11, 2}, PlayCase{1, 1}),
                         [](const testing::TestParamInfo<PlayCase>& info) {
                             return "Level" + std::to_string(info.param.level);
                         });

}  // namespace
