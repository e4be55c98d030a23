#include "game/ui/ProgressRing.h"

#include "platform/core/GameObject.h"
#include "platform/render/MeshRenderer.h"
#include "platform/tween/Tween.h"

namespace {
constexpr const char* kProgress = "_Progress";

sk::Tween& TweenProgress(sk::MeshRenderer& renderer, float end) {
    // The renderer's own material instance: rings that share a material are not touched.
    sk::Ref<sk::MeshRenderer> ref(renderer);
    return sk::Tweens::To<float>(
               renderer, [ref] { return ref ? ref->OwnMaterial().GetFloat(kProgress) : 0.f; },
               [ref](float v) {
                   if (ref) ref->OwnMaterial().SetFloat(kProgress, v);
               },
               end, ProgressRing::kDuration)
        .SetEase(sk::Ease::OutBack);
}
}  // namespace

void ProgressRing::OnFirstFrame() {
    MeshRendererComp = GetComponent<sk::MeshRenderer>();
}

sk::MeshRenderer* ProgressRing::Renderer() {
    // The hole may fill the ring before the ring's own first frame has run.
    if (!MeshRendererComp) MeshRendererComp = GetComponent<sk::MeshRenderer>();
    return MeshRendererComp;
}

float ProgressRing::GetProgress() const {
    auto* r = MeshRendererComp ? MeshRendererComp : GetComponent<sk::MeshRenderer>();
    return r && r->SharedMaterial() ? r->SharedMaterial()->GetFloat(kProgress) : 0.f;
}

void ProgressRing::SetProgress(float ProgressValue) {
    sk::MeshRenderer* renderer = Renderer();
    if (!renderer) return;
    sk::Ref<sk::MeshRenderer> ref(renderer);
    TweenProgress(*renderer, ProgressValue).OnComplete([ref, ProgressValue] {
        if (ProgressValue == 1.f && ref) TweenProgress(*ref.Get(), 0.f);
    });
}
