/*
 * Builds a one-object scene whose score panel writes into a text label on the same object, then
 * hands the panel a few scores and reads the label back.
 */
#include <gtest/gtest.h>

#include "game/ui/ItemScorePanel.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/ui/Text.h"

TEST(ItemScorePanel, ShowsPlusScoreDollar) {
    sk::Log::SetEcho(false);
    sk::Engine engine;
    sk::Text* label = nullptr;
    ItemScorePanel* panel = nullptr;
    engine.SetBuildList({{"Score", [&](sk::Scene& s) {
                              sk::GameObject& o = s.CreateObject("ScorePanel");
                              label = &o.AddComponent<sk::Text>();
                              panel = &o.AddComponent<ItemScorePanel>();
                              panel->m_ScoreText = label;
                          }}});
    engine.LoadSceneNow(0);
    struct Case {
        int value;
        const char* text;
    };
    // 1500 stays "+1500$": a score is not shortened to K the way a money amount above a thousand
    // is.
    for (const Case& c : {Case{25, "+25$"}, Case{0, "+0$"}, Case{1500, "+1500$"}}) {
        panel->SetScoreText(c.value);
        EXPECT_EQ(label->GetText(), c.text);
    }
}
