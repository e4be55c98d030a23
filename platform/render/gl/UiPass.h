#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/gl/Font.h"
#include "platform/render/gl/GlApi.h"
#include "platform/render/gl/GlProgram.h"
#include "platform/render/gl/UiBatch.h"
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
// themselves with its fonts. Each space's images and glyphs go into one UiBatch and are drawn
// with one call, in hierarchy order; GL state goes through the renderer's GlState. Needs a
// current GL ES 3.0 context for its whole life.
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
    // The glyphs a label of `text` (bold or not) draws, in the font it draws them with
    // (Font::PrepareText). After StartBuild.
    bool PrepareText(std::string_view text, bool bold, int& budget);
    // True once the shaders are compiled (Build will not wait for them).
    bool BuildReady();
    // False when a shader could not be built; the reason was added to the string given.
    bool Build(std::string& err);

    // A frame starts (the interface's vertices fill their buffer from the start again).
    void BeginFrame() { m_Batch.BeginFrame(); }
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
                   const Outline& edge);
    void UploadFont(int which);
    // The font a label draws with: the bold one where it is asked for and loaded.
    int FontOf(bool bold) const { return bold && m_Fonts[1].Loaded() ? 1 : 0; }

    UiSpace BeginScreenSpace(int width, int height);
    // Draws what the space's elements added to the batch.
    void Flush(const UiSpace& space);

    GlState& m_Gl;
    std::vector<PendingProgram> m_Pending;  // the interface's program while it compiles
    RenderStats* m_Stats = nullptr;         // of the frame being drawn
    GLuint m_Program = 0;
    GLint m_MvpLoc = -1;
    UiBatch m_Batch;
    Font m_Fonts[2];  // regular, bold
    GLuint m_FontTex[2] = {0, 0};
};

}  // namespace sk
