#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {

// A perspective camera looking along its object's +z. The main camera is the first active
// camera whose object is tagged "MainCamera", else the first active camera.
class Camera : public Component {
public:
    float FieldOfView = 60.f;  // vertical, degrees
    float NearClip = 0.3f;
    float FarClip = 500.f;
    Vec4 ClearColor{0.53f, 0.75f, 0.92f, 1.f};
    // Distance fog: lit surfaces fade towards FogColor from FogStart to FogEnd (distances from
    // the eye), by up to FogAmount there; the sky's horizon takes the fog's colour, so that what
    // lies far out meets the sky without a seam.
    Vec3 FogColor{0.7415f, 0.8625f, 0.956f};
    float FogStart = 45.f;
    float FogEnd = 160.f;
    float FogAmount = 0.6f;

    static Camera* Main();
    // The main camera's rule over cameras listed in hierarchy order (depth first): the first
    // active and enabled one tagged "MainCamera", else the first active and enabled one.
    static Camera* FirstMain(const std::vector<Camera*>& inHierarchyOrder);

    // Cameras keep a list of themselves, so that finding the main one does not search the scene.
    void OnCreate() override;
    void OnDestroy() override;

    float Aspect() const;  // screen width over height
    Mat4 ViewMatrix() const;
    Mat4 ProjectionMatrix() const;
    // Viewport coordinates: x and y 0..1 across the screen from the lower left, z the
    // distance in front of the camera.
    Vec3 WorldToViewportPoint(Vec3 world) const;
    Vec3 WorldToScreenPoint(Vec3 world) const;
    // A ray from the camera through a screen point in pixels: origin and unit direction.
    void ScreenPointToRay(Vec2 screen, Vec3& origin, Vec3& direction) const;
};

// The scene's sun: the renderer lights and shadows with the first active one.
class DirectionalLight : public Component {
public:
    Vec3 Color{1.f, 0.97f, 0.9f};
    float Intensity = 1.f;
    float Ambient = 0.45f;
    // Hemisphere ambient: the light from the sky above and the bounce from the ground below.
    Vec3 SkyAmbient{0.665f, 0.815f, 0.96f};
    Vec3 GroundAmbient{0.55f, 0.5f, 0.4f};
};

}  // namespace sk
