#pragma once
// The GL renderer. Offers: Renderer (a scene into the window or a RenderTarget, with the last
// frame's counts) and RenderTarget (an offscreen framebuffer for screenshots and tests). Its jobs
// live in their own files: SceneBatcher gathers and batches on the CPU, MeshCache keeps the GPU
// meshes, ScenePasses draws the 3D passes, ParticlePass finds the particles, UiPass the interface,
// GlState keeps the GL state and uniforms set so that none is sent twice.
// Depends on: core (scene, screen), render (meshes, cameras), physics (drawn poses), ui, fx, GL ES
// 3.0, stb_image_write. Limits: needs one GL ES 3.0 context, current on the calling thread for the
// renderer's whole life; reads the scene and never changes it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Screen.h"

namespace sk {

class Scene;
class SceneBatcher;

// Counts of the last frame, for tests and benchmarks.
struct RenderStats {
    int DrawCalls = 0;       // every glDraw* call of the frame, 3D and UI
    int Batches3D = 0;       // instanced draws of meshes
    int Instances = 0;       // mesh renderers drawn
    int Shadows = 0;         // blob shadows drawn
    int Particles = 0;       // particle billboards drawn
    int UiElements = 0;      // images and texts drawn
    int GlStateCalls = 0;    // state and uniform calls made through the renderer's GlState
    int GlCallsSkipped = 0;  // and those left out because they would have changed nothing
};

// Draws a scene with OpenGL ES 3.0: the main camera's view, mesh renderers batched by mesh and
// shader (one instanced call per batch, so the number of calls does not grow with the number of
// units), the hole openings through the stencil, blob shadows, particles as billboards and the UI
// canvases on top. Needs a current GL ES 3.0 context for its whole life.
class Renderer {
public:
    // Builds its shaders at once (waiting for the driver).
    Renderer();
    // Only starts building its shaders: the caller goes on with other work, asks BuildReady()
    // (which never waits) until it says yes, then calls FinishBuild() before anything else.
    struct StartOnly {};
    explicit Renderer(StartOnly);
    bool BuildReady() const;
    void FinishBuild();
    // FinishBuild in parts, each shorter than the whole (the scene's programs two at a time,
    // then the interface's and its fonts' textures): true once all is done.
    bool FinishBuildStep();
    // While the shaders compile: up to `maxGlyphs` more glyphs of each font rasterised ahead
    // of their first frame (UiPass::PrepareGlyphs); true once every glyph the fonts have is.
    bool PrepareGlyphs(int maxGlyphs);
    // What a first frame of `scene` would make, made now, without drawing (while the shaders
    // compile, or after the build; nothing once the build failed), in parts of about
    // `milliseconds` a call: the glyphs of its labels (those on the screen first, then the
    // digits and the colon, then the labels not shown yet), its meshes' vertices, the batching,
    // then the uploads. True once all is done; a call for another scene starts again.
    bool PreloadStep(Scene* scene, int width, int height, double milliseconds);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // False when the shaders could not be built; Error() says why.
    bool Ok() const;
    const std::string& Error() const;

    // Draws the scene (null: only the clear colour) into `framebuffer` (0: the window) of
    // width x height pixels.
    void Render(Scene* scene, int width, int height, unsigned framebuffer = 0);

    // One line of text in a dark strip over what Render drew (a notice such as "replay saved").
    void DrawNotice(std::string_view text, int width, int height, unsigned framebuffer = 0);
    int LastDrawCalls() const;
    const RenderStats& LastStats() const;

    // CPU side of a frame without any GL call: traversal, batching and the instance data, as
    // Render does it. For benchmarks that separate CPU from GPU time.
    void PrepareOnly(Scene* scene, int width, int height);
    // The last frame's CPU side (what was drawn where), for tests.
    const SceneBatcher& Frame() const;

private:
    Screen::DrawnScope m_Drawn;  // while a renderer exists, the scenes are drawn
    struct Impl;
    std::unique_ptr<Impl> m;
};

// A framebuffer with colour, depth and stencil, for screenshots and tests.
class RenderTarget {
public:
    RenderTarget(int width, int height);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    bool Ok() const { return m_Ok; }
    unsigned Framebuffer() const { return m_Fbo; }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    // RGBA8 pixels, top row first (as image files store them).
    std::vector<uint8_t> ReadPixels() const;

private:
    unsigned m_Fbo = 0, m_Color = 0, m_DepthStencil = 0;
    int m_Width, m_Height;
    bool m_Ok = false;
};

// RGBA8 pixels of a framebuffer (0: the window's), top row first.
std::vector<uint8_t> ReadFramebuffer(unsigned framebuffer, int width, int height);

// Writes RGBA8 pixels (top row first) as a PNG. False with `error` set on failure.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string* error);

}  // namespace sk
