#include "platform/render/Camera.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Screen.h"

namespace sk {

namespace {
// Every created camera of every scene, in creation order.
std::vector<Camera*>& Cameras() {
    static std::vector<Camera*> cameras;
    return cameras;
}
}  // namespace

void Camera::OnCreate() {
    Cameras().push_back(this);
}

void Camera::OnDestroy() {
    auto& all = Cameras();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

Camera* Camera::Main() {
    if (!Engine::HasCurrent() || !Engine::Current().ActiveScene()) return nullptr;
    Scene& scene = Engine::Current().scene();
    // Asked several times a frame (pop-ups, the health bar, taps): the cameras' own list
    // answers when one camera is the answer whatever the order.
    Camera *tagged = nullptr, *any = nullptr;
    int taggedCount = 0, activeCount = 0;
    for (Camera* c : Cameras()) {
        if (&c->gameObject().scene() != &scene || !c->IsActiveAndEnabled()) continue;
        ++activeCount;
        any = c;
        if (c->gameObject().CompareTag("MainCamera")) {
            ++taggedCount;
            tagged = c;
        }
    }
    if (taggedCount == 1) return tagged;
    if (taggedCount == 0 && activeCount <= 1) return any;
    // Several candidates: the first in the hierarchy, depth first.
    return FirstMain(scene.FindObjectsOfType<Camera>());
}

Camera* Camera::FirstMain(const std::vector<Camera*>& inHierarchyOrder) {
    Camera* first = nullptr;
    for (Camera* c : inHierarchyOrder) {
        if (!c->IsActiveAndEnabled()) continue;
        if (c->gameObject().CompareTag("MainCamera")) return c;
        if (!first) first = c;
    }
    return first;
}

float Camera::Aspect() const {
    return static_cast<float>(Screen::Width()) / static_cast<float>(std::max(1, Screen::Height()));
}

Mat4 Camera::ViewMatrix() const {
    Vec3 eye = transform().Position();
    Quat rot = transform().Rotation();
    Vec3 fwd = rot * kForward;
    Vec3 up = rot * kUp;
    // The game's world is laid out with +x to the right of a camera looking along +z (a drag to
    // the right moves things towards +x); a plain right-handed look-at would show +x on the left,
    // so the view is mirrored in x. Everything that projects goes through here and stays in step.
    return glm::scale(Mat4(1.f), Vec3(-1.f, 1.f, 1.f)) * glm::lookAt(eye, eye + fwd, up);
}

Mat4 Camera::ProjectionMatrix() const {
    return glm::perspective(glm::radians(FieldOfView), Aspect(), NearClip, FarClip);
}

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
    Vec4 view = ViewMatrix() * Vec4(world, 1.f);
    Vec4 clip = ProjectionMatrix() * view;
    float w = clip.w != 0.f ? clip.w : 1e-6f;
    Vec3 ndc = Vec3(clip) / w;
    return Vec3(ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f, -view.z);
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    Vec3 v = WorldToViewportPoint(world);
    return Vec3(v.x * Screen::Width(), v.y * Screen::Height(), v.z);
}

void Camera::ScreenPointToRay(Vec2 screen, Vec3& origin, Vec3& direction) const {
    Vec2 ndc(screen.x / Screen::Width() * 2.f - 1.f, screen.y / Screen::Height() * 2.f - 1.f);
    Mat4 inv = glm::inverse(ProjectionMatrix() * ViewMatrix());
    Vec4 nearP = inv * Vec4(ndc, -1.f, 1.f);
    Vec4 farP = inv * Vec4(ndc, 1.f, 1.f);
    origin = Vec3(nearP) / nearP.w;
    direction = glm::normalize(Vec3(farP) / farP.w - origin);
}

}  // namespace sk
