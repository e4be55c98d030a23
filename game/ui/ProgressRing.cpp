#include "game/ui/ProgressRing.h"

#include "platform/core/GameObject.h"
#include "platform/render/MeshRenderer.h"
#include "platform/tween/Tween.h"

namespace {
constexpr const char* kProgress = "_Progress";
}  // namespace

sk::Tween& ProgressRing::TweenProgress(sk::MeshRenderer& renderer, float end, uint64_t generation) {
    // The renderer's own material instance: rings that share a material are not touched. A
    // tween started before the latest request writes nothing, so the last request wins whichever
    // tween ends last.
    sk::Ref<sk::MeshRenderer> ref(renderer);
    sk::Ref<ProgressRing> self(this);
    return sk::Tweens::To<float>(
               renderer, [ref] { return ref ? ref->OwnMaterial().GetFloat(kProgress) : 0.f; },
               [ref, self, generation](float v) {
                   if (ref && self && self->m_Generation == generation)
                       ref->OwnMaterial().SetFloat(kProgress, v);
               },
               end, kDuration)
        .SetEase(sk::Ease::OutBack);
}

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
    const uint64_t generation = ++m_Generation;
    sk::Ref<ProgressRing> self(this);
    TweenProgress(*renderer, ProgressValue, generation).OnComplete([self, ProgressValue, generation] {
        // Emptied after a full ring, unless units were swallowed meanwhile: then their share
        // is already on its way.
        ProgressRing* ring = self.Get();
        if (ProgressValue != 1.f || !ring || ring->m_Generation != generation || !ring->Renderer()) return;
        ring->TweenProgress(*ring->Renderer(), 0.f, ++ring->m_Generation);
    });
}
