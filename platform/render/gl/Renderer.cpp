/*
 * Draws a scene's frames and prepares what they need, splitting the slow start into steps. The
 * constructor starts the shader builds, FinishBuildStep completes them part by part, and
 * PreloadStep makes glyphs, meshes, batches and uploads ahead of the first frame. Render then
 * batches the scene and runs the passes in a fixed order, all sharing one GlState. Code that binds
 * GL objects outside that state is followed by a call that makes it forget. Below the renderer
 * stand the offscreen target, the reading of pixels and the writing of PNG files.
 */
#include "platform/render/gl/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_set>

#include "platform/core/Log.h"
#include "platform/core/SafeFile.h"
#include "platform/core/Scene.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/gl/GlApi.h"
#include "platform/render/gl/GlState.h"
#include "platform/render/gl/MeshCache.h"
#include "platform/render/gl/SceneBatcher.h"
#include "platform/render/gl/ScenePasses.h"
#include "platform/render/gl/UiPass.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Text.h"
#include "stb_image_write.h"

namespace sk {
namespace {

constexpr const char* kDigits = "0123456789:";

}  // namespace

// gl is declared before passes and ui because both are constructed with it, and members are
// initialized in the order of declaration.
struct Renderer::Impl {
    bool ok = false;
    bool finished = false;          // FinishBuild ran
    bool scenePassesBuilt = false;  // FinishBuildStep's parts for them are done
    bool built = true;              // no part failed
    std::string buildError;
    std::string error;
    RenderStats stats;
    GlState gl;
    SceneBatcher batcher;
    MeshCache meshes;
    ScenePasses passes{gl};
    UiPass ui{gl};
    // PreloadStep's work, in its order: the labels' glyphs, the meshes' vertices, the batching,
    // the uploads.
    struct Preloading {
        // While this matches the scene given to PreloadStep, the work goes on from part and next;
        // another id starts it over.
        uint64_t sceneId = 0;  // Scene::Id
        enum class Part { Glyphs, Meshes, Batches, Uploads, Done } part = Part::Glyphs;
        std::vector<std::pair<std::string, bool>> texts;  // text, bold
        std::vector<MeshPtr> meshes;
        size_t next = 0;
    } preloading;
};

// Starts the builds and waits for them, so the renderer is either usable or failed on return.
Renderer::Renderer() : Renderer(StartOnly{}) {
    FinishBuild();
}

Renderer::Renderer(StartOnly) : m(std::make_unique<Impl>()) {
    m->passes.StartBuild();
    m->ui.StartBuild();
    // Error() gives this text until the build has finished.
    m->error = "the shaders are still being built";
}

bool Renderer::BuildReady() const {
    return m->passes.BuildReady() && m->ui.BuildReady();
}

void Renderer::FinishBuild() {
    while (!FinishBuildStep()) {
    }
}

// Does one part of the build a call and returns true once nothing is left, also after a failure;
// Ok() tells the two apart.
bool Renderer::FinishBuildStep() {
    // Two programs a part: each waits once for the driver to say how its link went.
    constexpr size_t kProgramsPerPart = 2;
    if (m->finished) return true;
    if (!m->scenePassesBuilt) {
        bool ok = false;
        m->scenePassesBuilt = m->passes.BuildStep(kProgramsPerPart, m->buildError, ok);
        if (m->scenePassesBuilt) m->built = ok;
        // Returns false even after the last scene part, because the interface's programs are built
        // in a call of their own.
        return false;
    }
    m->finished = true;
    // Build stands first in the condition, so it runs even if the scene passes failed.
    m->built = m->ui.Build(m->buildError) && m->built;
    // The builds bound programs, vertex arrays and textures of their own.
    m->gl.TakeContext();
    if (!m->built) {
        m->error = "shader build failed: " + m->buildError;
        Log::Error("Renderer: " + m->error);
        return true;
    }
    m->error.clear();
    m->ok = true;
    return true;
}

bool Renderer::PrepareGlyphs(int maxGlyphs) {
    return m->ui.PrepareGlyphs(maxGlyphs);
}

// Works for about the given time and returns true when nothing is left to do. It is meant to be
// called repeatedly with the same scene, and may start before the shaders are finished. After a
// failed build, or without a scene, it returns true at once.
bool Renderer::PreloadStep(Scene* scene, int width, int height, double milliseconds) {
    using Part = Impl::Preloading::Part;
    Impl::Preloading& p = m->preloading;
    if ((m->finished && !m->ok) || !scene) return true;
    if (p.sceneId != scene->Id()) {
        p = {};
        p.sceneId = scene->Id();
        // What the scene shows now: its labels (those on the screen's canvases first, in the
        // hierarchy's order, then those in the scene); the digits and the colon, of which the
        // counts and times the first frame fills in are made; then the labels shown later
        // (inactive now).
        struct Label {
            // Lower ranks are prepared first: 0 is a shown label on a canvas, 1 one in the scene,
            // 2 the digits and 3 a label hidden now.
            int rank;
            std::string text;
            bool bold;
        };
        std::vector<Label> labels;
        for (Text* t : scene->FindObjectsOfType<Text>(true)) {
            if (t->GetText().empty()) continue;
            const bool shown = t->gameObject().ActiveInHierarchy() && t->Enabled();
            labels.push_back({!shown                                           ? 3
                              : t->gameObject().GetComponentInParent<Canvas>() ? 0
                                                                               : 1,
                              t->GetText(), t->Bold});
        }
        for (bool bold : {false, true}) labels.push_back({2, kDigits, bold});
        // The sort must be stable, to keep the order in which the labels were found within each
        // rank.
        std::stable_sort(labels.begin(), labels.end(),
                         [](const Label& a, const Label& b) { return a.rank < b.rank; });
        for (Label& l : labels) p.texts.emplace_back(std::move(l.text), l.bold);
        // Several renderers can share one mesh; the set lets it into the list once.
        std::unordered_set<const Mesh*> seen;
        for (MeshRenderer* r : scene->FindObjectsOfType<MeshRenderer>())
            if (const MeshPtr& mesh = r->GetMesh(); mesh && seen.insert(mesh.get()).second)
                p.meshes.push_back(mesh);
    }
    const auto start = std::chrono::steady_clock::now();
    auto timeLeft = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() <
               milliseconds;
    };
    // Each part does at least one thing a call, then goes on while the time lasts.
    const std::vector<Batch>& batches = m->batcher.Batches();
    while (p.part != Part::Done) {
        bool partDone = false;
        if (p.part == Part::Glyphs) {
            // next moves on only when PrepareText returns true, so a text that was not completed
            // is taken up again.
            int budget = 1;
            while (p.next < p.texts.size() &&
                   m->ui.PrepareText(p.texts[p.next].first, p.texts[p.next].second, budget))
                ++p.next;
            partDone = p.next >= p.texts.size();
        } else if (p.part == Part::Meshes) {
            if (p.next < p.meshes.size()) p.meshes[p.next++]->Ensure();
            partDone = p.next >= p.meshes.size();
        } else if (p.part == Part::Batches) {
            // These stats are thrown away, so LastStats() keeps describing the last frame.
            RenderStats stats;
            m->batcher.Prepare(scene, width, height, stats);
            partDone = true;
        } else {
            if (p.next < batches.size() && batches[p.next].mesh) m->meshes.Get(batches[p.next].mesh);
            // next is raised before the comparison, so a scene without batches ends here too (1 >=
            // 0). With 3 batches the third pass ends the part.
            partDone = ++p.next >= batches.size();
        }
        if (partDone) {
            // Steps to the next value of Part, so the order of the enum is the order of the work
            // and Done must stay last.
            p.part = static_cast<Part>(static_cast<int>(p.part) + 1);
            p.next = 0;
        }
        // The time is checked after the work, so even a limit of 0 milliseconds makes progress.
        if (!timeLeft()) break;
    }
    // The uploads bound vertex arrays and buffers of their own.
    m->gl.ForgetBindings();
    if (p.part != Part::Done) return false;
    // Dropping these references lets meshes expire once the scene lets go of them, which
    // MeshCache::Purge depends on. The id and Done stay, so another call for this scene finds
    // nothing to do.
    p.meshes.clear();
    p.texts.clear();
    return true;
}

// Defined here, where Impl is a complete type. The mesh cache deletes GL objects as it goes, so
// the context must still be current.
Renderer::~Renderer() = default;

bool Renderer::Ok() const {
    return m->ok;
}
const std::string& Renderer::Error() const {
    return m->error;
}
int Renderer::LastDrawCalls() const {
    return m->stats.DrawCalls;
}
const RenderStats& Renderer::LastStats() const {
    return m->stats;
}

// Batches the scene without drawing it; Frame() and LastStats() give the result. It does not ask
// for built shaders.
void Renderer::PrepareOnly(Scene* scene, int width, int height) {
    m->stats = {};
    m->batcher.Prepare(scene, width, height, m->stats);
}

// Does nothing until the build has succeeded. The stats are not reset first, unlike in Render.
void Renderer::DrawNotice(std::string_view text, int width, int height, unsigned framebuffer) {
    Impl& r = *m;
    if (!r.ok || text.empty()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    r.ui.DrawNotice(text, width, height, r.stats);
    r.gl.BindVertexArray(0);
}

const SceneBatcher& Renderer::Frame() const {
    return m->batcher;
}

void Renderer::Render(Scene* scene, int width, int height, unsigned framebuffer) {
    Impl& r = *m;
    if (!r.ok) return;
    r.stats = {};
    r.batcher.Prepare(scene, width, height, r.stats);
    // Meshes may have gone along with the dropped batches; without drops the walk over the cache
    // is spared.
    if (r.batcher.DroppedBatches()) r.meshes.Purge();

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    // Must precede the state calls below: if another renderer used the context, the remembered
    // values no longer hold and needed calls would be skipped.
    r.gl.BeginFrame();
    r.ui.BeginFrame();
    // glClear obeys the write masks, so one left off by the frame before would keep old depth,
    // colour or stencil values.
    r.gl.DepthMask(true);
    r.gl.ColorMask(true);
    r.gl.StencilMask(0xFF);
    Vec4 clear = r.batcher.Clear();
    glClearColor(clear.r, clear.g, clear.b, 1.f);
    glClearDepthf(1.f);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    // Solid things come before see-through ones, which blend with what is already drawn. Canvases
    // marked UnderSceneOverlays go between the two, and the depth test is switched on again for
    // the scene when DrawScreen returns true.
    r.passes.Begin(r.batcher);
    r.passes.Sky(r.batcher, r.stats);
    r.passes.Solid(r.batcher, r.meshes, r.stats);
    // Canvases that belong under the scene's overlays (a joystick under the hole's ring).
    if (r.ui.DrawScreen(r.batcher.Canvases(), width, height, r.stats, Canvas::Layer::UnderSceneOverlays))
        r.gl.Set(GL_DEPTH_TEST, true);
    // See-through things: rings, tracers and flashes, panels lying in the scene, particles.
    r.passes.SeeThrough(r.batcher, r.meshes, r.stats);
    r.ui.DrawWorld(r.batcher, r.stats);
    r.passes.Particles(r.batcher, r.meshes, r.stats);
    // The interface on top, in hierarchy order.
    r.ui.DrawScreen(r.batcher.Canvases(), width, height, r.stats, Canvas::Layer::OverScene);

    // Leaves no vertex array bound, so that later buffer bindings outside the renderer cannot
    // alter one of its own.
    r.gl.BindVertexArray(0);
    r.gl.Set(GL_BLEND, false);
    // Read last, so the counts include the two closing calls above.
    r.stats.GlCallsSkipped = r.gl.CallCounts().Skipped;
    r.stats.GlStateCalls = r.gl.CallCounts().Made;
}

// Returns RGBA rows from the top down, 4 bytes a pixel, or nothing when a side is zero or
// negative. Framebuffer 0 is bound afterwards, so a caller drawing elsewhere must bind its own
// again.
std::vector<uint8_t> ReadFramebuffer(unsigned framebuffer, int width, int height) {
    std::vector<uint8_t> px(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0) * 4);
    if (px.empty()) return px;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL's rows start at the bottom; image files start at the top.
    size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from both ends towards the middle: with height 5, row 0 with 4 and 1 with 3,
    // while row 2 stays.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = &px[static_cast<size_t>(y) * row];
        uint8_t* b = &px[static_cast<size_t>(height - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    // Sets each pixel's alpha byte (3, 7, 11 and so on) to opaque, since blending can leave other
    // values there.
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    return px;
}

RenderTarget::RenderTarget(int width, int height) : m_Width(width), m_Height(height) {
    // Creates no GL objects for an empty size.
    if (width <= 0 || height <= 0) return;
    glGenFramebuffers(1, &m_Fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo);
    glGenRenderbuffers(1, &m_Color);
    glBindRenderbuffer(GL_RENDERBUFFER, m_Color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Color);
    glGenRenderbuffers(1, &m_DepthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, m_DepthStencil);
    // One packed buffer serves as both depth and stencil, hence the combined attachment point
    // below.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_DepthStencil);
    // The driver may refuse a combination or size, so the target counts as usable only if GL calls
    // it complete.
    m_Ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

RenderTarget::~RenderTarget() {
    if (m_Fbo) glDeleteFramebuffers(1, &m_Fbo);
    if (m_Color) glDeleteRenderbuffers(1, &m_Color);
    if (m_DepthStencil) glDeleteRenderbuffers(1, &m_DepthStencil);
}

std::vector<uint8_t> RenderTarget::ReadPixels() const {
    // An unusable target gives a zeroed picture of the full size, so callers get the length they
    // expect.
    if (!m_Ok) return std::vector<uint8_t>(static_cast<size_t>(m_Width) * m_Height * 4);
    return ReadFramebuffer(m_Fbo, m_Width, m_Height);
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string* error) {
    // The encoder reads width * height * 4 bytes, so a shorter buffer is refused; 540x960 needs
    // 2073600.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
        if (error) *error = "no picture to write";
        return false;
    }
    // Encoded in memory and written whole under a fresh name, then renamed: never through a link
    // planted at the path, never over a FIFO or a device.
    std::string png;
    // The encoder hands over its output through this callback, and the string travels as the
    // context pointer. The lambda captures nothing, as it must convert to a plain function
    // pointer.
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    // The last argument is the length of a row in bytes: 2160 for a width of 540. A result of 0
    // means failure.
    if (!stbi_write_png_to_func(append, &png, width, height, 4, rgba.data(), width * 4)) {
        if (error) *error = "cannot encode the picture for " + path;
        return false;
    }
    std::string why;
    if (!ReplaceFile(path, png, why, "the picture")) {
        if (error) *error = path + ": " + why;
        return false;
    }
    return true;
}

}  // namespace sk
