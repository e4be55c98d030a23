#include "content/prefabs/HolePrefab.h"

#include <memory>

#include "content/LevelScene.h"
#include "content/art/Art.h"
#include "game/audio/GameClips.h"
#include "game/hole/HoleTimeCounter.h"
#include "game/hole/PlayerController.h"
#include "game/ui/ProgressRing.h"
#include "platform/core/GameObject.h"
#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace prefabs {

namespace {
// The countdown label and bar are world-space UI lying flat just in front of the opening:
// 100 canvas units make one world unit.
constexpr float kTimerScale = 0.01f;
constexpr float kTimerOffsetZ = -2.25f;

sk::GameObject& BuildTimer(sk::Scene& scene, sk::Transform& hole) {
    sk::GameObject& timer = scene.CreateObject("HoleTimer", &hole);
    timer.transform().SetLocalPosition({0.f, 0.05f, kTimerOffsetZ});
    timer.transform().SetLocalRotation(sk::EulerDegrees(90.f, 0.f, 0.f));
    timer.transform().SetLocalScale(sk::Vec3(kTimerScale));
    auto& rect = timer.AddComponent<sk::RectTransform>();
    rect.SetSizeDelta({340.f, 160.f});
    auto& counter = timer.AddComponent<HoleTimeCounter>();

    sk::GameObject& bar = scene.CreateObject("TimeBarImage", &timer.transform());
    auto& barRect = bar.AddComponent<sk::RectTransform>();
    barRect.SetSizeDelta({240.f, 20.f});
    barRect.SetAnchoredPosition({0.f, -58.f});
    auto& image = bar.AddComponent<sk::Image>();
    image.Color = {1.f, 0.85f, 0.2f, 1.f};
    image.FillMethod = sk::Image::FillMethodType::Horizontal;
    image.FillOrigin = 0;
    image.Shape = sk::Image::ShapeType::RoundedRect;
    image.CornerRadius = 8.f;
    image.RaycastTarget = false;

    sk::GameObject& label = scene.CreateObject("TimeText", &timer.transform());
    auto& labelRect = label.AddComponent<sk::RectTransform>();
    // Big enough for its digits to stand 12 CSS pixels tall on a phone at the collecting shot,
    // with the text's dark edge for the bright field under it.
    labelRect.SetSizeDelta({340.f, 110.f});
    labelRect.SetAnchoredPosition({0.f, 12.f});
    auto& text = label.AddComponent<sk::Text>();
    text.FontSize = 110.f;
    text.Bold = true;
    text.Alignment = sk::Text::Align::MiddleCenter;

    counter.TimeText = &text;
    counter.TimeBarImage = &image;
    return timer;
}

// A ring of sparks around the opening, played from the start at every size-up.
sk::GameObject& BuildSizeEffect(sk::Scene& scene, sk::Transform& hole) {
    sk::GameObject& effect = scene.CreateObject("HoleSizeEffect", &hole);
    effect.transform().SetLocalPosition({0.f, 0.1f, 0.f});
    auto& particles = effect.AddComponent<sk::ParticleSystem>();
    particles.PlayOnAwake = false;
    particles.Duration = 0.6f;
    particles.RateOverTime = 0.f;
    particles.Bursts = {{0.f, 40}};
    particles.Shape = sk::EmissionShape::Circle;
    particles.ShapeRadius = kHoleRadius;
    particles.StartLifetime = {0.4f, 0.7f};
    particles.StartSpeed = {2.f, 4.f};
    particles.StartSize = {0.15f, 0.3f};
    particles.StartColor = {1.f, 0.9f, 0.3f, 1.f};
    particles.Space = sk::SimulationSpace::Local;
    particles.AlphaOverLifetimeEnd = 0.f;
    return effect;
}

// The burst of confetti left on the field when the level is won.
sk::GameObject& BuildWinEffect(sk::Scene& scene, sk::Transform* parent) {
    sk::GameObject& effect = scene.CreateObject("WinEffect", parent);
    art::Dress(effect, "WinEffect");
    auto& particles = effect.AddComponent<sk::ParticleSystem>();
    particles.Duration = 1.5f;
    particles.RateOverTime = 0.f;
    particles.Bursts = {{0.f, 120}};
    particles.Shape = sk::EmissionShape::Cone;
    particles.ShapeAngle = 35.f;
    particles.StartLifetime = {1.5f, 2.5f};
    particles.StartSpeed = {6.f, 11.f};
    particles.StartSize = {0.15f, 0.35f};
    particles.RandomColor = true;
    particles.StartColor = {1.f, 0.3f, 0.3f, 1.f};
    particles.StartColor2 = {0.3f, 0.6f, 1.f, 1.f};
    particles.GravityModifier = 0.6f;
    particles.StopAction = sk::ParticleStopAction::Destroy;
    return effect;
}

sk::GameObject& BuildRing(sk::Scene& scene, sk::Transform& hole) {
    sk::GameObject& ring = scene.CreateObject("HoleRing", &hole);
    ring.transform().SetLocalPosition({0.f, 0.02f, 0.f});
    art::Dress(ring, "HoleRing");
    // The ring's fill lives in its renderer's material: make sure there is one to fill.
    if (!ring.GetComponent<sk::MeshRenderer>()) {
        auto material = std::make_shared<sk::Material>("ring_overlay", sk::Vec4(1.f));
        material->SetFloat("_Progress", 0.f);
        ring.AddComponent<sk::MeshRenderer>(nullptr, material);
    }
    ring.AddComponent<ProgressRing>();
    return ring;
}
}  // namespace

sk::GameObject& BuildHole(sk::Scene& scene, const LevelHole& settings, LevelTheme theme) {
    const int volumesLayer = sk::Layers::NameToLayer(levellayers::kHoleVolumes);

    sk::GameObject& hole = scene.CreateObject("Hole");
    hole.SetLayer(volumesLayer);
    hole.transform().SetPosition(settings.Position);
    art::Dress(hole, "Hole", theme);

    // Kinematic: the hole goes where the drag takes it and is never pushed by the units; the
    // level's play area keeps it on the field.
    auto& body = hole.AddComponent<sk::RigidBody>();
    body.SetKinematic(true);
    body.SetUseGravity(false);
    // Drawn between its physics steps: the hole and the camera on it glide at any frame rate.
    body.SetInterpolate(true);
    // The opening itself: a trigger, so that it neither rests on the ground nor shoves units.
    auto& sphere = hole.AddComponent<sk::SphereCollider>();
    sphere.SetRadius(kHoleRadius);
    sphere.SetTrigger(true);

    // Over the opening and down to the swallow box: a unit stays "falling" (and passes through
    // the ground) until it is swallowed; it leaves only by sliding out sideways.
    sk::GameObject& catchment = scene.CreateObject("HoleCatchment", &hole.transform());
    catchment.SetTag("HoleTag");
    catchment.SetLayer(volumesLayer);
    auto& capsule = catchment.AddComponent<sk::CapsuleCollider>();
    capsule.SetRadius(kCatchmentRadius);
    capsule.SetHeight(kCatchmentHeight + kSwallowDepth * 2.f);
    capsule.SetCenter({0.f, kCatchmentHeight * 0.5f - kSwallowDepth, 0.f});
    capsule.SetTrigger(true);

    sk::GameObject& swallow = scene.CreateObject("HoleSwallowBox", &hole.transform());
    swallow.SetTag("SwallowBox");
    swallow.SetLayer(volumesLayer);
    swallow.transform().SetLocalPosition({0.f, -kSwallowDepth, 0.f});
    auto& box = swallow.AddComponent<sk::BoxCollider>();
    box.SetSize({kSwallowBoxSize, kSwallowBoxSize, kSwallowBoxSize});
    box.SetTrigger(true);

    BuildRing(scene, hole.transform());
    BuildTimer(scene, hole.transform());

    sk::GameObject& sizeEffect = BuildSizeEffect(scene, hole.transform());

    auto& player = hole.AddComponent<PlayerController>();
    player.m_MoveSpeed = settings.MoveSpeed;
    player.SFX_CollectingSoldiers = GameClips::Swallow();
    player.SFX_HoleResize = GameClips::HoleResize();
    player.HoleSizeEffect = &sizeEffect;
    player.m_WinEffect = sk::Prefab("WinEffect", BuildWinEffect);
    return hole;
}

}  // namespace prefabs
