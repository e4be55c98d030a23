#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"

namespace phystest {

// Writes "<object>+<other>" on enter and "<object>-<other>" on exit.
struct TriggerLog : sk::Component {
    std::vector<std::string>* log = nullptr;
    void OnTriggerEnter(sk::Collider& other) override {
        log->push_back(gameObject().Name() + "+" + other.gameObject().Name());
    }
    void OnTriggerExit(sk::Collider& other) override {
        log->push_back(gameObject().Name() + "-" + other.gameObject().Name());
    }
};

// An empty scene on a fresh engine; objects are made in the test and stepped 0.02 s per frame.
class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sk::Log::SetEcho(false);
        sk::PhysicsWorld::ResetLayerCollisions();
        engine = std::make_unique<sk::Engine>();
        engine->LoadSceneNow(sk::SceneDef{"Physics", nullptr});
    }
    void TearDown() override {
        engine.reset();
        sk::PhysicsWorld::ResetLayerCollisions();
    }

    sk::Scene& scene() { return engine->scene(); }
    sk::PhysicsWorld& world() { return engine->Module<sk::PhysicsWorld>(); }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) engine->Frame(0.02f);
    }
    // Steps until `body` is awake, at most `n` of them; whether it woke.
    bool WokenWithin(const sk::RigidBody& body, int n) {
        for (int i = 0; i < n; ++i) {
            Steps(1);
            if (!body.IsSleeping()) return true;
        }
        return false;
    }

    sk::GameObject& Make(const std::string& name, sk::Vec3 pos, sk::Transform* parent = nullptr) {
        sk::GameObject& o = scene().CreateObject(name, parent);
        o.transform().SetPosition(pos);
        return o;
    }
    TriggerLog& Log(sk::GameObject& o) {
        auto& l = o.AddComponent<TriggerLog>();
        l.log = &log;
        return l;
    }
    sk::BoxCollider& Box(sk::GameObject& o, sk::Vec3 size, bool trigger = false) {
        auto& b = o.AddComponent<sk::BoxCollider>();
        b.SetSize(size);
        b.SetTrigger(trigger);
        return b;
    }
    // A static ground slab whose top is at y = 0.
    sk::GameObject& Ground(int layer = 0) {
        sk::GameObject& g = Make("ground", {0, -0.5f, 0});
        g.SetLayer(layer);
        Box(g, {40, 1, 40});
        return g;
    }
    // The unit the game drops into the hole: capsule r 0.3 h 1.2, mass 1.
    sk::RigidBody& Unit(const std::string& name, sk::Vec3 pos, int layer = 0) {
        sk::GameObject& o = Make(name, pos);
        o.SetLayer(layer);
        auto& c = o.AddComponent<sk::CapsuleCollider>();
        c.SetRadius(0.3f);
        c.SetHeight(1.2f);
        return o.AddComponent<sk::RigidBody>();
    }

    std::unique_ptr<sk::Engine> engine;
    std::vector<std::string> log;
};

}  // namespace phystest
