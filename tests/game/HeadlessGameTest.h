#pragma once
// The common ground of the game's headless scene tests: fresh in-memory services and physics
// layers for every test, an engine that the test builds its scene in, frames of 1/60 s.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/services/Analytics.h"
#include "platform/services/Haptics.h"
#include "platform/services/MemorySettingsStore.h"
#include "platform/services/Settings.h"

class HeadlessGameTest : public ::testing::Test {
protected:
    static constexpr float kDt = 1.f / 60.f;

    void SetUp() override {
        sk::Log::SetEcho(false);
        sk::Log::ClearLines();
        sk::Settings::Use(std::make_unique<sk::MemorySettingsStore>());
        sk::Analytics::ClearEvents();
        sk::Haptics::ResetCount();
        sk::PhysicsWorld::ResetLayerCollisions();
        sk::Screen::SetSize(540, 960);
    }
    void TearDown() override {
        engine.reset();
        sk::Screen::SetSize(540, 960);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Frame(kDt);
    }
    void Seconds(float s) { Frames(static_cast<int>(std::lround(s / kDt))); }

    std::unique_ptr<sk::Engine> engine;
};
