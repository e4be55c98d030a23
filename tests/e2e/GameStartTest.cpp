// The game made in short steps (the web page's start) against the game made in one call: the
// same first scene, state, log and settings, and the same refusal with the same message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>

#include "app/ContentHash.h"
#include "app/Dump.h"
#include "app/Game.h"
#include "app/GameStart.h"
#include "platform/core/Fnv1a.h"
#include "platform/core/Log.h"
#include "platform/services/DataFolderLock.h"
#include "platform/services/Settings.h"
#include "platform/services/SqliteSettingsStore.h"
#include "tests/e2e/E2eFixture.h"

namespace fs = std::filesystem;

namespace {

// Makes each case's game twice, once through app::Game::Create and once by calling
// app::GameStart::Step until it returns true and then Finish, and compares the two results field
// by field. Record turns either result into an Outcome, so a made game and a refusal are compared
// the same way. Each case's setUp writes its files and returns its options, and the folder is
// wiped before each creation, so neither sees what the other left behind.
class GameStartTest : public E2eTest {};

// What a creation came to: the dump of the game made (its moved-aside file names without their
// time), or the error and exit code of its refusal.
struct Outcome {
    bool made = false;
    std::string dump;
    std::string error;
    int exitCode = 0;
    // One for the single call, the number of Step calls for the other. The two are not compared
    // with each other.
    int steps = 0;
};

// A small valid level.
std::string Line() {
    return LineLevelJson({{{"kind", "smallSoldier"}, {"position", {0, 0, -6}}}}, 0.5f).dump();
}

// A name such as settings.db.corrupt-123T45Z becomes settings.db.corrupt-TIME. Two creations at
// different times would otherwise differ in their dumps.
std::string WithoutTimes(std::string text) {
    return std::regex_replace(text, std::regex(R"(\.corrupt-[0-9TZ]+)"), ".corrupt-TIME");
}

// Takes the game by value: DumpState is handed no game, so this one must be alive while it runs,
// and it is gone before the next creation begins.
Outcome Record(std::unique_ptr<app::Game> game, std::string error, int exitCode, int steps) {
    Outcome o;
    o.made = game != nullptr;
    if (game) o.dump = WithoutTimes(app::DumpState(0.0).dump());
    o.error = error;
    o.exitCode = exitCode;
    o.steps = steps;
    return o;
}

}  // namespace

TEST_F(GameStartTest, StepsMakeTheGameOneCallMakesAndRefuseWhatItRefuses) {
    sk::Log::SetEcho(false);
    const fs::path data = dir / "data";
    // a.json is always valid here and b.json is the caller's. A case that wants a broken a.json
    // writes over it afterwards.
    auto writeList = [&](const std::string& second) {
        fs::create_directories(dir / "list");
        std::ofstream(dir / "list" / "buildlist.json") << R"({"levels": ["a.json", "b.json"]})";
        std::ofstream(dir / "list" / "a.json") << Line();
        std::ofstream(dir / "list" / "b.json") << second;
    };
    struct Case {
        const char* name;
        // Makes the case's files (called afresh before each of the two creations) and its options.
        std::function<app::Options()> setUp;
        bool made;
        // What the made game's dump must hold, to show the case is the one named.
        const char* shows = "";
    };
    auto headless = [&] {
        app::Options o;
        o.Headless = true;
        o.DataDir = data;
        return o;
    };
    // Lives outside the cases because the lock must still be held after setUp has returned.
    std::unique_ptr<sk::DataFolderLock> holder;
    const std::vector<Case> cases = {
        {"the game's levels, a new data folder", headless, true, R"("sceneIndex":0)"},
        {"the campaign goes on where the store says",
         [&] {
             // The temporary store is destroyed at the end of this statement, before the game
             // opens the same file.
             sk::SqliteSettingsStore(data / "settings.db").Set("LevelIndex", 2);
             return headless();
         },
         true, R"("sceneIndex":2)"},
        {"a damaged store, moved aside and started afresh",
         [&] {
             std::ofstream(data / "settings.db") << std::string(3000, 'x');
             return headless();
         },
         true, "moved to"},
        {"a level file",
         [&] {
             app::Options o = headless();
             o.LevelFile = dir / "one.json";
             std::ofstream(*o.LevelFile) << Line();
             return o;
         },
         true, R"("scene":"one")"},
        {"a broken first level that shipped checks vouch for: an empty scene and one error",
         [&] {
             writeList(Line());
             // Parses as JSON but has no sceneIndex, so the mistake lies in the content and not in
             // the syntax.
             const std::string broken = R"({"name": "A", "hole": 3})";
             std::ofstream(dir / "list" / "a.json") << broken;
             // The build id, then the hash of the broken text itself, so the record matches the
             // file as it stands.
             std::ofstream(dir / "shipped") << app::BuildId() << " " << sk::Fnv1a::HexOf(broken) << "\n";
             app::Options o = headless();
             o.LevelsDir = dir / "list";
             o.ShippedLevelChecks = dir / "shipped";
             return o;
         },
         true, "a.json: sceneIndex: missing"},
        {"a broken level in the list",
         [&] {
             // The JSON stops after a key, so b.json cannot be parsed although the first level is
             // good.
             writeList(R"({"name": "B", "hole": )");
             app::Options o = headless();
             o.LevelsDir = dir / "list";
             return o;
         },
         false},
        {"a level beyond the list",
         [&] {
             writeList(Line());
             app::Options o = headless();
             o.LevelsDir = dir / "list";
             // The list holds two levels, so 3 is the first number past its end.
             o.Level = 3;
             return o;
         },
         false},
        {"the data folder held by another copy",
         [&] {
             holder = std::make_unique<sk::DataFolderLock>(data, app::kLockFileName);
             app::Options o = headless();
             o.Headless = false;
             return o;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = [&] {
            // The lock is released before its folder is deleted. The data folder is made again
            // before setUp, because an ofstream creates no folders.
            holder.reset();
            fs::remove_all(dir);
            fs::create_directories(data);
            return c.setUp();
        };
        Outcome whole, stepped;
        {
            std::string error;
            int code = 0;
            auto game = app::Game::Create(fresh(), error, {}, &code);
            whole = Record(std::move(game), error, code, 1);
        }
        {
            app::GameStart start(fresh());
            // Counting starts at 1 because the Step that returns true does not enter the loop
            // body: three false answers and then a true one make 4.
            int steps = 1;
            while (!start.Step()) ++steps;
            std::string error;
            int code = 0;
            auto game = start.Finish(error, &code);
            stepped = Record(std::move(game), error, code, steps);
        }
        EXPECT_EQ(whole.made, c.made) << whole.error;
        EXPECT_EQ(stepped.made, whole.made) << stepped.error;
        EXPECT_EQ(stepped.dump, whole.dump);
        EXPECT_EQ(stepped.error, whole.error);
        EXPECT_EQ(stepped.exitCode, whole.exitCode);
        if (c.made) {
            const size_t at = whole.dump.find(c.shows);
            EXPECT_NE(at, std::string::npos) << whole.dump.substr(0, 2000);
            // The text must occur exactly once. If it was not found at all, at + 1 wraps to 0, the
            // search fails again and only the check above reports.
            EXPECT_EQ(whole.dump.find(c.shows, at + 1), std::string::npos) << "said twice: " << c.shows;
            EXPECT_GT(stepped.steps, 10) << "the creation came in few steps";
        } else {
            // Two empty messages would pass the equality check, so a refusal must also say
            // something.
            EXPECT_FALSE(whole.error.empty());
        }
    }
}
