#include "platform/render/gl/UiPass.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/render/gl/GlProgram.h"
#include "platform/render/gl/GlState.h"
#include "platform/render/gl/Renderer.h"
#include "platform/render/gl/SceneBatcher.h"
#include "platform/render/gl/Shaders.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace sk {
namespace {

constexpr const char* kFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

}  // namespace

// The 2D space a UI element is drawn in: screen pixels under a canvas, or the local space of a
// panel placed in the 3D scene.
struct UiPass::UiSpace {
    Mat4 mvp{1.f};
    const RectTransform* root = nullptr;  // null: the screen
};

namespace {

RectF SpaceRect(const RectTransform& rt, const UiPass::UiSpace& space) {
    if (!space.root) return rt.ScreenRect();
    RectF r = rt.Rect();
    Vec2 a = space.root->ScreenToLocal(rt.LocalToScreen(r.Min()));
    Vec2 b = space.root->ScreenToLocal(rt.LocalToScreen(r.Max()));
    Vec2 lo = glm::min(a, b), hi = glm::max(a, b);
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

}  // namespace

UiPass::~UiPass() {
    if (m_Fonts[0].Loaded()) Text::SetMeasureFunction({});
    if (m_Program) glDeleteProgram(m_Program);
    for (GLuint t : m_FontTex)
        if (t) glDeleteTextures(1, &t);
}

void UiPass::StartBuild() {
    if (!m_Pending.empty()) return;
    m_Pending = {StartProgram(shaders::kUiVs, shaders::kUiFs)};
    // The fonts are read while the shaders compile (their glyphs may be prepared meanwhile).
    const char* paths[2] = {kFontRegular, kFontBold};
    for (int i = 0; i < 2; ++i)
        if (!m_Fonts[i].Load(paths[i])) Log::Warn(std::string("Renderer: cannot load font ") + paths[i]);
}

bool UiPass::PrepareGlyphs(int maxGlyphs) {
    const bool regular = m_Fonts[0].PrepareGlyphs(maxGlyphs);
    return regular && m_Fonts[1].PrepareGlyphs(maxGlyphs);
}

bool UiPass::PrepareText(std::string_view text, bool bold, int& budget) {
    return m_Fonts[FontOf(bold)].PrepareText(text, budget);
}

bool UiPass::BuildReady() {
    for (PendingProgram& p : m_Pending)
        if (!ProgramReady(p)) return false;
    return true;
}

bool UiPass::Build(std::string& err) {
    StartBuild();
    m_Program = FinishProgram(m_Pending[0], err);
    m_Pending.clear();
    if (!m_Program) return false;
    m_MvpLoc = glGetUniformLocation(m_Program, "uMvp");
    // The regular font's atlas is always on texture unit 0, the bold one's on unit 1.
    glUseProgram(m_Program);
    glUniform1i(glGetUniformLocation(m_Program, "uAtlas[0]"), 0);
    glUniform1i(glGetUniformLocation(m_Program, "uAtlas[1]"), 1);
    glUseProgram(0);
    m_Batch.Build();

    for (int i = 0; i < 2; ++i) {
        glGenTextures(1, &m_FontTex[i]);
        glBindTexture(GL_TEXTURE_2D, m_FontTex[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasSize, Font::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                     m_Fonts[i].Loaded() ? m_Fonts[i].Atlas().data() : nullptr);
        m_Fonts[i].ClearDirty();
    }
    // Labels measure themselves with the real font from now on.
    if (m_Fonts[0].Loaded()) {
        Font* regular = &m_Fonts[0];
        Font* bold = m_Fonts[1].Loaded() ? &m_Fonts[1] : &m_Fonts[0];
        Text::SetMeasureFunction([regular, bold](std::string_view text, float size, bool isBold) {
            float w = 0.f;
            size_t start = 0;
            while (start <= text.size()) {
                size_t end = text.find('\n', start);
                if (end == std::string_view::npos) end = text.size();
                w = std::max(w,
                             (isBold ? bold : regular)->MeasureLine(text.substr(start, end - start), size));
                start = end + 1;
            }
            return w;
        });
    }
    return true;
}

void UiPass::UploadFont(int which) {
    Font& f = m_Fonts[which];
    if (!f.AtlasDirty()) return;
    // Only the rows new glyphs were written to (a megabyte for the whole atlas).
    const int first = f.DirtyFirstRow(), end = f.DirtyEndRow();
    if (end > first) {
        m_Gl.BindTexture2dForWrite(m_FontTex[which]);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, Font::kAtlasSize, end - first, GL_RED, GL_UNSIGNED_BYTE,
                        f.Atlas().data() + static_cast<size_t>(first) * Font::kAtlasSize);
    }
    f.ClearDirty();
}

void UiPass::DrawImage(const Image& img, const RectTransform& rt, float alpha, float grey,
                       const UiSpace& space) {
    RectF r = SpaceRect(rt, space);
    if (r.width <= 0.f || r.height <= 0.f) return;
    Vec4 color = img.Color;
    float factor = grey;
    if (img.Material && img.Material->HasFloat("_Factor"))
        factor = std::max(factor, std::clamp(img.Material->GetFloat("_Factor"), 0.f, 1.f));
    if (factor > 0.f) {
        // Disabled look: towards grey and dimmer, but no more see-through than enabled, so that
        // a grey card stays readable over whatever stands behind it.
        float l = 0.3f * color.r + 0.59f * color.g + 0.11f * color.b;
        Vec3 g = Vec3(l * 0.75f + 0.1f);
        color = Vec4(glm::mix(Vec3(color), g, factor), color.a);
    }
    color.a *= alpha;
    if (color.a <= 0.002f) return;
    float fill = img.ClampedFill();
    if (fill <= 0.f) return;
    // Canvas-unit radius into this space through the rectangle's scale.
    float scale = rt.Width() != 0.f ? r.width / std::abs(rt.Width()) : 1.f;
    float margin = std::max(r.width, r.height) * 0.01f + (space.root ? 0.f : 1.f);
    UiBatch::Shape shape;
    shape.rect = {r.x - margin, r.y - margin, r.width + 2.f * margin, r.height + 2.f * margin};
    shape.shape = r;
    shape.color = color;
    shape.kind = img.Shape == Image::ShapeType::Rect ? 0 : img.Shape == Image::ShapeType::RoundedRect ? 1 : 2;
    shape.radius = img.CornerRadius * scale;
    shape.fill = img.FillMethod == Image::FillMethodType::Horizontal ? 0
                 : img.FillMethod == Image::FillMethodType::Vertical ? 1
                                                                     : 2;
    shape.amount = fill;
    shape.origin = img.FillOrigin;
    shape.clockwise = img.FillClockwise;
    m_Batch.AddShape(shape);
    ++m_Stats->UiElements;
}

void UiPass::DrawText(const Text& txt, const RectTransform& rt, float alpha, float grey,
                      const UiSpace& space) {
    const std::string& s = txt.GetText();
    if (s.empty()) return;
    const int which = FontOf(txt.Bold);
    Font& font = m_Fonts[which];
    if (!font.Loaded()) return;
    RectF r = SpaceRect(rt, space);
    float scale = rt.Height() != 0.f ? r.height / std::abs(rt.Height())
                                     : (rt.Width() != 0.f ? r.width / std::abs(rt.Width()) : 1.f);
    float px = txt.FontSize * scale;  // line height in this space
    if (px <= 0.f) return;
    Vec4 color = txt.DrawnColor(grey);
    const Outline edge{txt.OutlineColor, txt.OutlineFor(color)};
    color.a *= alpha;
    if (color.a <= 0.002f) return;
    DrawLines(s, which, r, px, static_cast<int>(txt.Alignment), color, edge);
}

void UiPass::DrawLines(std::string_view all, int which, RectF r, float px, int a, Vec4 color,
                       const Outline& edge) {
    Font& font = m_Fonts[which];
    // Lines and their widths (kept between calls: no allocation per label and frame).
    static thread_local std::vector<std::string_view> lines;
    lines.clear();
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    float k = px / Font::kBaseSize;
    float blockH = px * static_cast<float>(lines.size());
    int col = a % 3, row = a / 3;  // col 0 left, 1 centre, 2 right; row 0 upper, 1 middle, 2 lower
    float top = row == 0 ? r.y + r.height : row == 1 ? r.y + (r.height + blockH) * 0.5f : r.y + blockH;

    // The edge's thickness, a share of the line height, in the distance field's units: the field
    // falls by 1/255 * 128/kPadding per texel of a glyph kBaseSize high.
    const float depth = std::clamp(edge.width, 0.f, Text::kMaxOutline) * Font::kBaseSize *
                        (128.f / static_cast<float>(Font::kPadding)) / 255.f;
    UiBatch::TextLook look;
    look.color = color;
    look.outline = Vec4(Vec3(edge.color), depth > 0.f ? edge.color.a : 0.f);
    look.depth = depth;
    bool any = false;
    for (size_t li = 0; li < lines.size(); ++li) {
        std::string_view line = lines[li];
        float w = font.MeasureLine(line, px);
        float x = col == 0 ? r.x : col == 1 ? r.x + (r.width - w) * 0.5f : r.x + r.width - w;
        float baseline = top - static_cast<float>(li) * px - font.Ascent() * k;
        uint32_t prev = 0;
        for (size_t i = 0; i < line.size();) {
            uint32_t cp = NextCodepoint(line, i);
            if (prev) x += font.Kerning(prev, cp) * k;
            const Font::Glyph& g = font.Get(cp);
            if (g.Valid && g.X1 > g.X0) {
                m_Batch.AddGlyph({x + g.X0 * k, baseline + g.Y0 * k, x + g.X1 * k, baseline + g.Y1 * k, g.U0,
                                  g.V0, g.U1, g.V1, which},
                                 look);
                any = true;
            }
            x += g.Advance * k;
            prev = cp;
        }
    }
    if (any) ++m_Stats->UiElements;
}

void UiPass::DrawUiNode(GameObject& o, float alpha, float grey, const UiSpace& space) {
    if (!o.ActiveSelf() || o.IsDestroyed()) return;
    if (auto* g = o.GetComponent<CanvasGroup>(); g && g->Enabled()) alpha *= g->Alpha();
    if (alpha <= 0.002f) return;
    auto* rt = o.GetComponent<RectTransform>();
    if (rt) {
        if (auto* img = o.GetComponent<Image>(); img && img->Enabled()) {
            DrawImage(*img, *rt, alpha, grey, space);
            // A disabled button greys out its labels and icons with it.
            if (img->Material && img->Material->HasFloat("_Factor"))
                grey = std::max(grey, std::clamp(img->Material->GetFloat("_Factor"), 0.f, 1.f));
        }
        if (auto* txt = o.GetComponent<Text>(); txt && txt->Enabled())
            DrawText(*txt, *rt, alpha, grey, space);
    }
    for (Transform* child : o.transform().Children()) DrawUiNode(child->gameObject(), alpha, grey, space);
}

// Flat, blended drawing in screen pixels (origin lower left) over what is drawn.
UiPass::UiSpace UiPass::BeginScreenSpace(int width, int height) {
    m_Gl.Set(GL_DEPTH_TEST, false);
    m_Gl.Set(GL_STENCIL_TEST, false);
    m_Gl.Set(GL_CULL_FACE, false);
    m_Gl.Set(GL_BLEND, true);
    m_Gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    UiSpace screen;
    screen.mvp = glm::ortho(0.f, static_cast<float>(width), 0.f, static_cast<float>(height), -1.f, 1.f);
    return screen;
}

void UiPass::Flush(const UiSpace& space) {
    if (m_Batch.Empty()) return;
    // Glyphs first met in this space are in the atlases before the draw reads them.
    UploadFont(0);
    UploadFont(1);
    m_Gl.UseProgram(m_Program);
    m_Gl.UniformMatrix4fv(m_MvpLoc, &space.mvp[0][0]);
    m_Gl.BindTexture2d(m_FontTex[0], 0);
    m_Gl.BindTexture2d(m_FontTex[1], 1);
    if (m_Batch.Draw(m_Gl)) ++m_Stats->DrawCalls;
}

bool UiPass::DrawScreen(const std::vector<Canvas*>& canvases, int width, int height, RenderStats& stats,
                        Canvas::Layer layer) {
    bool any = false;
    for (Canvas* c : canvases) any = any || (c->Enabled() && c->DrawnIn == layer);
    if (!any) return false;
    m_Stats = &stats;
    UiSpace screen = BeginScreenSpace(width, height);
    for (Canvas* c : canvases) {
        if (!c->Enabled() || c->DrawnIn != layer) continue;
        // The canvas object carries the screen's size and scale; a resize may have happened
        // after this frame's input step.
        c->Refresh();
        DrawUiNode(c->gameObject(), 1.f, 0.f, screen);
    }
    Flush(screen);
    return true;
}

void UiPass::DrawWorld(const SceneBatcher& frame, RenderStats& stats) {
    const std::vector<RectTransform*>& panels = frame.WorldUi();
    if (panels.empty()) return;
    m_Stats = &stats;
    // Depth-tested like the rest of the scene but without writing depth, over the ground.
    m_Gl.Set(GL_DEPTH_TEST, true);
    m_Gl.Set(GL_CULL_FACE, false);
    m_Gl.Set(GL_BLEND, true);
    m_Gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    m_Gl.DepthMask(false);
    for (size_t i = 0; i < panels.size(); ++i) {
        RectTransform* root = panels[i];
        if (!root->Enabled()) continue;
        UiSpace space;
        space.root = root;
        // Where the panel is drawn: a label riding on the hole glides with it.
        space.mvp = frame.ViewProj() * frame.WorldUiMatrix(i);
        DrawUiNode(root->gameObject(), 1.f, 0.f, space);
        Flush(space);
    }
}

void UiPass::DrawNotice(std::string_view text, int width, int height, RenderStats& stats) {
    if (text.empty() || !m_Fonts[0].Loaded()) return;
    m_Stats = &stats;
    UiSpace screen = BeginScreenSpace(width, height);
    // A dark strip near the top, clear of the level and money labels' usual places.
    // As tall as the canvas's smallest labels (60 units of a 1080 x 1920 reference).
    float px = std::max(
        14.f, std::min(static_cast<float>(width) / 1080.f, static_cast<float>(height) / 1920.f) * 60.f);
    float w = std::min(static_cast<float>(width) - 16.f, m_Fonts[0].MeasureLine(text, px) + 2.f * px);
    RectF strip{(static_cast<float>(width) - w) * 0.5f, static_cast<float>(height) * 0.80f, w, px * 2.f};
    UiBatch::Shape shape;
    shape.rect = shape.shape = strip;
    shape.color = Vec4(0.05f, 0.07f, 0.12f, 0.8f);
    shape.kind = 1;
    shape.radius = px * 0.5f;
    m_Batch.AddShape(shape);
    DrawLines(text, 0, strip, px, static_cast<int>(Text::Align::MiddleCenter), Vec4(1.f),
              Outline{Vec4(0.f), 0.f});
    Flush(screen);
}

}  // namespace sk
