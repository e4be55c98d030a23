#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/gl/Font.h"
#include "platform/render/gl/GlApi.h"
#include "platform/render/gl/GlProgram.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace sk {

class GameObject;
class GlState;
class Image;
class RectTransform;
class SceneBatcher;
class Text;
struct RenderStats;

// Draws the interface: the canvases on top of the frame in screen pixels, and panels placed in
// the 3D scene (depth-tested, over the ground). Images are rectangles, rounded rectangles or
// circles with a fill; texts come from a signed-distance font atlas. A canvas group's alpha and
// a button's disabled look ("_Factor") pass down to children. While it lives, labels measure
// themselves with its fonts. GL state goes through the renderer's GlState: consecutive images
// share their program, quad and unchanged uniforms. Needs a current GL ES 3.0 context for its
// whole life.
class UiPass {
public:
    struct UiSpace;

    explicit UiPass(GlState& gl) : m_Gl(gl) {}
    ~UiPass();
    UiPass(const UiPass&) = delete;
    UiPass& operator=(const UiPass&) = delete;

    // Starts compiling the shaders without waiting for them, and reads the fonts.
    void StartBuild();
    // Up to `maxGlyphs` more glyphs of each font rasterised ahead of use (Font::PrepareGlyphs);
    // true once every glyph is. After StartBuild.
    bool PrepareGlyphs(int maxGlyphs);
    // True once the shaders are compiled (Build will not wait for them).
    bool BuildReady() const;
    // False when a shader could not be built; the reason was added to the string given.
    bool Build(std::string& err);

    // The canvases of `layer`, in their order; false when none of them was drawn.
    bool DrawScreen(const std::vector<Canvas*>& canvases, int width, int height, RenderStats& stats,
                    Canvas::Layer layer);
    void DrawWorld(const SceneBatcher& frame, RenderStats& stats);
    // One line of text in a dark strip near the top of the screen (a notice such as "replay saved").
    void DrawNotice(std::string_view text, int width, int height, RenderStats& stats);

private:
    void DrawUiNode(GameObject& o, float alpha, float grey, const UiSpace& space);
    void DrawImage(const Image& img, const RectTransform& rt, float alpha, float grey, const UiSpace& space);
    void DrawText(const Text& txt, const RectTransform& rt, float alpha, float grey, const UiSpace& space);
    // A dark edge around glyphs: its colour and thickness (share of the line height, 0 none).
    struct Outline {
        Vec4 color{0.f};
        float width = 0.f;
    };
    // `text`'s lines in font `which`, `px` high, aligned in `r` as Text::Align `alignment` says.
    void DrawLines(std::string_view text, int which, RectF r, float px, int alignment, Vec4 color,
                   const UiSpace& space, const Outline& edge);
    void UploadFont(int which);

    // A filled shape: the image program's uniforms.
    struct Shape {
        RectF rect, shape;
        Vec4 color;
        int kind = 0;  // 0 rect, 1 rounded rect, 2 circle
        float radius = 0.f;
        int fill = 0;  // 0 horizontal, 1 vertical, 2 radial
        float amount = 1.f;
        int origin = 0;
        bool clockwise = true;
    };
    void DrawShape(const Shape& s, const UiSpace& space);
    UiSpace BeginScreenSpace(int width, int height);

    GlState& m_Gl;
    std::vector<PendingProgram> m_Pending;  // the image and text programs while they compile
    RenderStats* m_Stats = nullptr;         // of the frame being drawn
    GLuint m_ProgUi = 0, m_ProgText = 0;
    struct {
        GLint mvp = -1, rect = -1, shapeRect = -1, color = -1, shape = -1, radius = -1, fill = -1,
              amount = -1, origin = -1, clockwise = -1;
    } m_UiLoc;
    struct {
        GLint mvp = -1, color = -1, outline = -1, outlineDepth = -1, atlas = -1;
    } m_TextLoc;
    GLuint m_UiVao = 0, m_UiVbo = 0;  // a 0..1 quad in x/y
    GLuint m_TextVao = 0, m_TextVbo = 0;
    size_t m_TextCapacity = 0;
    Font m_Fonts[2];  // regular, bold
    GLuint m_FontTex[2] = {0, 0};
};

}  // namespace sk
