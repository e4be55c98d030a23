#pragma once
// The interface room (platform/ui). Offers: canvases scaled to the screen, rectangles with anchors
// and pivots, images with fill, texts, buttons, canvas groups and UI tweens. Depends on:
// platform/core, input (taps), render (colours, meshes). Limits: lays out and hit-tests only; the
// renderer's UI pass draws it; no text input, no scrolling, no layout groups.

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Screen.h"

namespace sk {

class Camera;
class RectTransform;

// Root of a 2D interface. Canvas space is the reference size scaled to the screen's aspect:
// the scale factor is the smaller of screen width / reference width and screen height /
// reference height, so the whole reference area always fits on the screen. The canvas keeps its
// object's RectTransform at size screen / scale and its transform's local scale at the scale
// factor: `transform().LocalScale()` is then the canvas-to-screen factor and the canvas's
// rectangle covers the screen exactly. Updated at every input step and on Refresh().
class Canvas : public Component {
public:
    // Where the canvas is drawn: over the whole scene, or over its solid things but under its
    // see-through overlays (rings, panels lying in the scene, particles).
    enum class Layer { OverScene, UnderSceneOverlays };

    Vec2 ReferenceSize{1080.f, 1920.f};
    Layer DrawnIn = Layer::OverScene;

    // Scale for the current screen size.
    float ScaleFactor() const;
    // Brings the canvas's rectangle and scale in line with the screen now (adds a RectTransform
    // to the object if it has none).
    void Refresh();
    RectTransform& Rect();
    // Width and height of canvas space (screen / scale).
    Vec2 CanvasSize() const;
    // The screen's safe-area insets in canvas units.
    Screen::Insets SafeAreaInsets() const;

    // Screen pixels to canvas units measured from the canvas's lower-left corner.
    Vec2 ScreenToCanvas(Vec2 px) const;
    Vec2 CanvasToScreen(Vec2 canvasPos) const;
    // A world point through the camera's viewport to canvas units (lower-left origin).
    Vec2 WorldToCanvas(const Camera& camera, Vec3 world) const;

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace sk
