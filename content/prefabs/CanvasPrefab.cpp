#include "content/prefabs/CanvasPrefab.h"

#include <functional>
#include <memory>
#include <string>

#include "game/hole/PlayerController.h"
#include "game/ui/BossHealthBarUI.h"
#include "game/ui/ItemScorePanel.h"
#include "game/ui/JoystickPanel.h"
#include "game/ui/MainCanvas.h"
#include "game/ui/UpgradeButton.h"
#include "game/ui/UpgradeTutorialPanel.h"
#include "platform/core/GameObject.h"
#include "platform/core/Prefab.h"
#include "platform/core/Scene.h"
#include "platform/render/Material.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SafeArea.h"
#include "platform/ui/Text.h"

namespace prefabs {
namespace {

using sk::Vec2;
using sk::Vec4;

// Palette: bright, saturated buttons on dark translucent panels.
const Vec4 kWhite{1.f, 1.f, 1.f, 1.f};
const Vec4 kPanel{0.08f, 0.1f, 0.2f, 0.72f};
const Vec4 kPanelDark{0.f, 0.f, 0.f, 0.35f};
const Vec4 kGold{1.f, 0.8f, 0.15f, 1.f};
const Vec4 kGreen{0.22f, 0.8f, 0.33f, 1.f};
const Vec4 kOrange{1.f, 0.55f, 0.12f, 1.f};
const Vec4 kRed{0.92f, 0.2f, 0.25f, 1.f};
const Vec4 kBlue{0.2f, 0.58f, 1.f, 1.f};
const Vec4 kPink{0.93f, 0.3f, 0.55f, 1.f};

// The smallest label, in canvas units of line height: its capitals stand 12 CSS pixels tall on a
// phone 360 CSS pixels wide (a canvas unit is a third of a CSS pixel there, and DejaVu's
// capitals are 0.626 of its line).
constexpr float kSmallText = 58.f;

struct Place {
    Vec2 anchorMin{0.5f};
    Vec2 anchorMax{0.5f};
    Vec2 pivot{0.5f};
    Vec2 position{0.f};
    Vec2 size{100.f};
};

sk::GameObject& Rect(sk::Scene& scene, const std::string& name, sk::Transform* parent, const Place& p) {
    sk::GameObject& o = scene.CreateObject(name, parent);
    auto& rt = o.AddComponent<sk::RectTransform>();
    rt.SetAnchorMin(p.anchorMin);
    rt.SetAnchorMax(p.anchorMax);
    rt.SetPivot(p.pivot);
    rt.SetAnchoredPosition(p.position);
    rt.SetSizeDelta(p.size);
    return o;
}

// Point placement: both anchors at `anchor`, the pivot at the centre unless given.
Place At(Vec2 anchor, Vec2 position, Vec2 size, Vec2 pivot = Vec2(0.5f)) {
    return Place{anchor, anchor, pivot, position, size};
}

// Fills the parent, inset by `inset` on every side.
Place Fill(float inset = 0.f) {
    return Place{Vec2(0.f), Vec2(1.f), Vec2(0.5f), Vec2(0.f), Vec2(-2.f * inset)};
}

sk::Image& AddImage(sk::GameObject& o, Vec4 color, sk::Image::ShapeType shape = sk::Image::ShapeType::Rect,
                    float radius = 16.f, bool raycast = false) {
    auto& img = o.AddComponent<sk::Image>();
    img.Color = color;
    img.Shape = shape;
    img.CornerRadius = radius;
    img.RaycastTarget = raycast;
    return img;
}

sk::Text& AddText(sk::GameObject& o, const std::string& text, float size, Vec4 color = kWhite,
                  bool bold = true, sk::Text::Align align = sk::Text::Align::MiddleCenter) {
    auto& t = o.AddComponent<sk::Text>();
    t.SetText(text);
    t.FontSize = size;
    t.Color = color;
    t.Bold = bold;
    t.Alignment = align;
    return t;
}

// A label with a soft drop shadow behind it (a darker copy, slightly lower).
sk::Text& ShadowedLabel(sk::Scene& scene, const std::string& name, sk::Transform* parent, const Place& p,
                        const std::string& text, float size, Vec4 color = kWhite) {
    Place shadow = p;
    shadow.position += Vec2(0.f, -6.f);
    AddText(Rect(scene, name + "Shadow", parent, shadow), text, size, Vec4(0.f, 0.f, 0.f, 0.35f));
    return AddText(Rect(scene, name, parent, p), text, size, color);
}

// A big rounded button with a darker base under it for depth and a bold caption.
sk::Button& BigButton(sk::Scene& scene, const std::string& name, sk::Transform* parent, const Place& p,
                      Vec4 color, const std::string& caption, float captionSize) {
    Place base = p;
    base.position += Vec2(0.f, -12.f);
    AddImage(Rect(scene, name + "Base", parent, base),
             Vec4(color.r * 0.6f, color.g * 0.6f, color.b * 0.6f, 1.f), sk::Image::ShapeType::RoundedRect,
             p.size.y * 0.5f);
    sk::GameObject& o = Rect(scene, name, parent, p);
    AddImage(o, color, sk::Image::ShapeType::RoundedRect, p.size.y * 0.5f, true);
    auto& button = o.AddComponent<sk::Button>();
    AddText(Rect(scene, name + "Caption", &o.transform(), Fill()), caption, captionSize);
    return button;
}

UpgradeButton& BuildUpgradeButton(sk::Scene& scene, const std::string& name, sk::Transform* parent, float x,
                                  Vec4 color, const std::string& title, const std::string& icon) {
    const Vec2 size{300.f, 380.f};
    sk::GameObject& o = Rect(scene, name, parent, At({0.5f, 0.5f}, {x, 0.f}, size));
    auto& img = AddImage(o, color, sk::Image::ShapeType::RoundedRect, 44.f, true);
    // One material per button, so that each greys out on its own.
    auto material = std::make_shared<sk::Material>("ui_button", color);
    material->SetFloat("_Factor", 0.f);
    img.Material = material;
    o.AddComponent<sk::Button>();
    auto& up = o.AddComponent<UpgradeButton>();
    up.BtnMaterial = material;

    sk::Transform* t = &o.transform();
    AddText(Rect(scene, name + "Title", t, At({0.5f, 1.f}, {0.f, -46.f}, {280.f, 64.f})), title, kSmallText);
    AddImage(Rect(scene, name + "IconBack", t, At({0.5f, 0.5f}, {0.f, 48.f}, {120.f, 120.f})),
             Vec4(1.f, 1.f, 1.f, 0.25f), sk::Image::ShapeType::Circle);
    AddText(Rect(scene, name + "Icon", t, At({0.5f, 0.5f}, {0.f, 48.f}, {120.f, 120.f})), icon, 80.f);
    up.LevelText = &AddText(Rect(scene, "LevelText", t, At({0.5f, 0.5f}, {0.f, -52.f}, {280.f, 60.f})),
                            "LVL 1", kSmallText);
    sk::GameObject& priceBar =
        Rect(scene, name + "PriceBar", t, At({0.5f, 0.f}, {0.f, 22.f}, {260.f, 84.f}, {0.5f, 0.f}));
    AddImage(priceBar, kPanelDark, sk::Image::ShapeType::RoundedRect, 42.f);
    AddImage(Rect(scene, "Coin", &priceBar.transform(), At({0.f, 0.5f}, {38.f, 0.f}, {48.f, 48.f})), kGold,
             sk::Image::ShapeType::Circle);
    up.PriceText = &AddText(
        Rect(scene, "PriceText", &priceBar.transform(), At({0.5f, 0.5f}, {30.f, 0.f}, {196.f, 70.f})),
        "100.0", kSmallText);
    return up;
}

sk::GameObject& BuildMenu(sk::Scene& scene, sk::Transform* root, MainCanvas& mc,
                          const CanvasSettings& settings) {
    // Every control of the menu keeps clear of notches and system bars.
    sk::GameObject& menu = Rect(scene, "m_MenuUI", root, Fill());
    menu.AddComponent<sk::SafeArea>();
    sk::Transform* m = &menu.transform();
    mc.m_MenuUI = &menu;

    // Level badge, top centre.
    sk::GameObject& badge =
        Rect(scene, "LevelBadge", m, At({0.5f, 1.f}, {0.f, -70.f}, {420.f, 130.f}, {0.5f, 1.f}));
    AddImage(badge, kPanel, sk::Image::ShapeType::RoundedRect, 65.f);
    AddText(Rect(scene, "LevelCaption", &badge.transform(),
                 At({0.f, 0.5f}, {40.f, 0.f}, {200.f, 80.f}, {0.f, 0.5f})),
            "LEVEL", kSmallText, kGold, true, sk::Text::Align::MiddleLeft);
    mc.m_LevelNumText = &AddText(Rect(scene, "m_LevelNumText", &badge.transform(),
                                      At({1.f, 0.5f}, {-40.f, 0.f}, {160.f, 100.f}, {1.f, 0.5f})),
                                 "1", 80.f, kWhite, true, sk::Text::Align::MiddleRight);

    // Money, top right.
    sk::GameObject& money =
        Rect(scene, "MoneyPanel", m, At({1.f, 1.f}, {-36.f, -230.f}, {330.f, 104.f}, {1.f, 1.f}));
    AddImage(money, kPanel, sk::Image::ShapeType::RoundedRect, 52.f);
    sk::GameObject& coin =
        Rect(scene, "CoinIcon", &money.transform(), At({0.f, 0.5f}, {56.f, 0.f}, {76.f, 76.f}));
    AddImage(coin, kGold, sk::Image::ShapeType::Circle);
    AddText(Rect(scene, "CoinSign", &coin.transform(), Fill()), "$", kSmallText, Vec4(0.4f, 0.25f, 0.f, 1.f));
    mc.MoneyText = &AddText(Rect(scene, "MoneyText", &money.transform(),
                                 At({1.f, 0.5f}, {-34.f, 0.f}, {210.f, 90.f}, {1.f, 0.5f})),
                            "0", 60.f, kWhite, true, sk::Text::Align::MiddleRight);

    ShadowedLabel(scene, "GameTitle", m, At({0.5f, 0.72f}, {0.f, 0.f}, {1000.f, 150.f}), "SINKHOLE SIEGE",
                  110.f, kWhite);
    ShadowedLabel(scene, "Subtitle", m, At({0.5f, 0.72f}, {0.f, -112.f}, {1000.f, 70.f}),
                  settings.IsBonusLevel ? kBonusSubtitle : kSubtitle, kSmallText, kGold);
    // Two lines at most, hanging from under the subtitle.
    ShadowedLabel(scene, "Hint", m, At({0.5f, 0.72f}, {0.f, -158.f}, {1000.f, 2.f * kSmallText}, {0.5f, 1.f}),
                  settings.IsBonusLevel ? kBonusHint : kHint, kSmallText, kWhite);

    // The only way into the level.
    sk::Button& start =
        BigButton(scene, "StartButton", m, At({0.5f, 0.f}, {0.f, 560.f}, {660.f, 180.f}, {0.5f, 0.f}), kGreen,
                  "TAP TO PLAY", 84.f);
    start.AddOnClick([ref = sk::Ref<MainCanvas>(mc)] {
        if (ref) ref->StartGame();
    });

    // Upgrades: one group, three buttons named after their fields.
    sk::GameObject& group =
        Rect(scene, "UpgradeButtons", m, At({0.5f, 0.f}, {0.f, 110.f}, {1000.f, 380.f}, {0.5f, 0.f}));
    sk::Transform* g = &group.transform();
    mc.TimeUpgradeBtn = &BuildUpgradeButton(scene, "TimeUpgradeBtn", g, -340.f, kBlue, "TIME", "\u25D4");
    mc.SizeUpgradeBtn = &BuildUpgradeButton(scene, "SizeUpgradeBtn", g, 0.f, kOrange, "SIZE", "\u25CE");
    mc.SpeedUpgradeBtn = &BuildUpgradeButton(scene, "SpeedUpgradeBtn", g, 340.f, kPink, "SPEED", "\u26A1");

    // Tutorial hand over the time button; it takes no taps, so the button under it stays usable.
    sk::GameObject& hand =
        Rect(scene, "UpgradeHandTutorialPanel", m, At({0.5f, 0.f}, {-215.f, 150.f}, {220.f, 220.f}));
    hand.AddComponent<sk::CanvasGroup>().BlocksRaycasts = false;
    // The pulse scales about the fingertip, which rests on the time button.
    sk::GameObject& handImage = Rect(scene, "HandImage", &hand.transform(),
                                     Place{Vec2(0.f), Vec2(1.f), {0.4f, 0.9f}, {0.f, 0.f}, {0.f, 0.f}});
    AddImage(Rect(scene, "Glow", &handImage.transform(), At({0.4f, 0.9f}, {0.f, 0.f}, {90.f, 90.f})),
             Vec4(1.f, 1.f, 1.f, 0.4f), sk::Image::ShapeType::Circle);
    AddText(Rect(scene, "HandShadow", &handImage.transform(), At({0.5f, 0.5f}, {6.f, -8.f}, {220.f, 220.f})),
            "\u261D", 200.f, Vec4(0.f, 0.f, 0.f, 0.45f));
    AddText(Rect(scene, "Hand", &handImage.transform(), Fill()), "\u261D", 200.f, kWhite);
    hand.AddComponent<UpgradeTutorialPanel>().HandImageTrans = &handImage.transform();
    hand.SetActive(false);
    mc.UpgradeHandTutorialPanel = &hand;
    return menu;
}

sk::GameObject& BuildEndScreen(sk::Scene& scene, sk::Transform* root, const std::string& name,
                               const std::string& title, Vec4 titleColor, const std::string& buttonName,
                               const std::string& caption, Vec4 buttonColor, std::function<void()> onClick) {
    sk::GameObject& screen = Rect(scene, name, root, Fill());
    // A dimmed backdrop that also keeps taps off the field.
    AddImage(screen, Vec4(0.02f, 0.03f, 0.08f, 0.7f), sk::Image::ShapeType::Rect, 0.f, true);
    // Its title and button keep clear of notches and system bars; the backdrop does not.
    sk::GameObject& safe = Rect(scene, name + "SafeArea", &screen.transform(), Fill());
    safe.AddComponent<sk::SafeArea>();
    sk::Transform* s = &safe.transform();
    AddImage(
        Rect(scene, "TitleBand", s, Place{{0.f, 0.6f}, {1.f, 0.6f}, Vec2(0.5f), {0.f, 0.f}, {0.f, 240.f}}),
        Vec4(0.f, 0.f, 0.f, 0.35f));
    ShadowedLabel(scene, name + "Title", s, At({0.5f, 0.6f}, {0.f, 0.f}, {1040.f, 180.f}), title, 112.f,
                  titleColor);
    BigButton(scene, buttonName, s, At({0.5f, 0.f}, {0.f, 520.f}, {640.f, 180.f}, {0.5f, 0.f}), buttonColor,
              caption, 80.f)
        .AddOnClick(std::move(onClick));
    screen.SetActive(false);
    return screen;
}

sk::Prefab SizeTextPanel() {
    return sk::Prefab("SizeTextPanel", [](sk::Scene& scene, sk::Transform* parent) -> sk::GameObject& {
        sk::GameObject& o = Rect(scene, "SizeTextPanel", parent, At({0.f, 0.f}, {0.f, 0.f}, {260.f, 110.f}));
        o.AddComponent<sk::CanvasGroup>().BlocksRaycasts = false;
        AddText(Rect(scene, "Text", &o.transform(), Fill()), "+0.1", 76.f, kGold);
        return o;
    });
}

sk::Prefab SizeUpTextPanel() {
    return sk::Prefab("SizeUpTextPanel", [](sk::Scene& scene, sk::Transform* parent) -> sk::GameObject& {
        sk::GameObject& o =
            Rect(scene, "SizeUpTextPanel", parent, At({0.f, 0.f}, {0.f, 0.f}, {600.f, 160.f}));
        o.AddComponent<sk::CanvasGroup>().BlocksRaycasts = false;
        ShadowedLabel(scene, "SizeUpText", &o.transform(), Fill(), "SIZE UP!", 110.f,
                      Vec4(0.35f, 1.f, 0.45f, 1.f));
        return o;
    });
}

sk::Prefab ScorePanel() {
    return sk::Prefab("ScorePanel", [](sk::Scene& scene, sk::Transform* parent) -> sk::GameObject& {
        sk::GameObject& o = Rect(scene, "ScorePanel", parent, At({0.f, 0.f}, {0.f, 0.f}, {200.f, 100.f}));
        auto& panel = o.AddComponent<ItemScorePanel>();
        panel.m_ScoreText = &AddText(Rect(scene, "ScoreText", &o.transform(), Fill()), "+0$", 60.f, kGold);
        return o;
    });
}

}  // namespace

sk::GameObject& BuildCanvas(sk::Scene& scene, const CanvasSettings& settings) {
    sk::GameObject& root = scene.CreateObject("Canvas");
    root.AddComponent<sk::RectTransform>();
    auto& canvas = root.AddComponent<sk::Canvas>();
    canvas.ReferenceSize = {1080.f, 1920.f};
    auto& mc = root.AddComponent<MainCanvas>();
    mc.IsShowUpgradeButtons = settings.IsShowUpgradeButtons;
    sk::Transform* r = &root.transform();

    BuildMenu(scene, r, mc, settings);

    // Gameplay HUD: the parent of the pop-ups, whose anchors sit at its lower-left corner.
    sk::GameObject& gameplay = Rect(scene, "m_GameplayUI", r, Fill());
    gameplay.SetActive(false);
    mc.m_GameplayUI = &gameplay;

    // Boss health bar: panel at the canvas's lower-left corner so canvas positions apply; each
    // mask is anchored on the left so that a narrower mask shrinks from the right.
    {
        const float w = 320.f, h = 40.f;
        sk::GameObject& bar =
            Rect(scene, "BossHealthBar", r, At({0.f, 0.f}, {0.f, 0.f}, {w, h}, {0.5f, 0.f}));
        AddImage(bar, Vec4(0.05f, 0.05f, 0.08f, 0.85f), sk::Image::ShapeType::RoundedRect, 12.f);
        // Fades with the bar when the boss falls.
        bar.AddComponent<sk::CanvasGroup>().BlocksRaycasts = false;
        AddText(Rect(scene, "BossLabel", &bar.transform(), At({0.5f, 1.f}, {0.f, 36.f}, {w, 64.f})), "BOSS",
                kSmallText, kWhite);
        auto mask = [&](const std::string& name, Vec4 color) -> sk::RectTransform& {
            sk::GameObject& m = Rect(scene, name, &bar.transform(),
                                     Place{{0.f, 0.f}, {0.f, 1.f}, {0.f, 0.5f}, {0.f, 0.f}, {w, -8.f}});
            AddImage(
                Rect(scene, name == "BGBarImageMask" ? "BGBarImage" : "BarImage", &m.transform(), Fill(4.f)),
                color, sk::Image::ShapeType::RoundedRect, 8.f);
            return *m.GetComponent<sk::RectTransform>();
        };
        sk::RectTransform& bg = mask("BGBarImageMask", Vec4(1.f, 0.9f, 0.55f, 1.f));
        sk::RectTransform& front = mask("BarImageMask", kRed);
        auto& ui = bar.AddComponent<BossHealthBarUI>();
        ui.BarImageMask = &front;
        ui.BGBarImageMask = &bg;
        mc.BossHealthBar = &ui;
    }

    // Time-up banner across the screen; it unfolds vertically about its centre.
    {
        sk::GameObject& banner = Rect(
            scene, "TimeUpPanel", r, Place{{0.f, 0.62f}, {1.f, 0.62f}, Vec2(0.5f), {0.f, 0.f}, {0.f, 230.f}});
        AddImage(banner, Vec4(0.9f, 0.16f, 0.22f, 0.94f));
        ShadowedLabel(scene, "TimeUpText", &banner.transform(), Fill(), "TIME'S UP!", 130.f, kWhite);
        banner.SetActive(false);
        mc.TimeUpPanel = banner.GetComponent<sk::RectTransform>();
    }

    // Joystick, always active and invisible until a drag starts; it takes no taps. It has a canvas
    // of its own, drawn under the scene's overlays, so that the hole's ring and countdown show
    // over it when the thumb rests below the hole. Same reference size as the main canvas: the
    // main canvas's scale places it.
    {
        sk::GameObject& joyRoot = scene.CreateObject("JoystickCanvas");
        joyRoot.AddComponent<sk::RectTransform>();
        auto& joyCanvas = joyRoot.AddComponent<sk::Canvas>();
        joyCanvas.ReferenceSize = canvas.ReferenceSize;
        joyCanvas.DrawnIn = sk::Canvas::Layer::UnderSceneOverlays;
        const float size = 300.f;
        sk::GameObject& joy =
            Rect(scene, "JoystickPanel", &joyRoot.transform(), At({0.f, 0.f}, {0.f, 0.f}, {size, size}));
        joy.AddComponent<sk::CanvasGroup>().SetAlpha(0.f);
        AddImage(joy, Vec4(1.f, 1.f, 1.f, 0.22f), sk::Image::ShapeType::Circle);
        AddImage(Rect(scene, "Ring", &joy.transform(), Fill(12.f)), Vec4(0.f, 0.f, 0.f, 0.12f),
                 sk::Image::ShapeType::Circle);
        sk::GameObject& knob =
            Rect(scene, "m_Joystick", &joy.transform(), At({0.5f, 0.5f}, {0.f, 0.f}, {130.f, 130.f}));
        AddImage(knob, Vec4(1.f, 1.f, 1.f, 0.9f), sk::Image::ShapeType::Circle);
        auto& panel = joy.AddComponent<JoystickPanel>();
        panel.m_Joystick = knob.GetComponent<sk::RectTransform>();
        // A full drag puts the knob's centre on the ring's edge. The hole's full drag is 100
        // pixels, 150 canvas units on a phone's 720-pixel-wide canvas: there the knob stays
        // under the thumb all the way out.
        panel.m_JoyMaxDist = size * 0.5f;
        // The hole shows the joystick under the finger; its builder runs before the canvas's.
        if (auto* hole = scene.FindObjectOfType<PlayerController>(true))
            if (!hole->m_JoystickPanel) hole->m_JoystickPanel = &panel;
    }

    sk::Ref<MainCanvas> ref(mc);
    mc.m_GameOverUI = &BuildEndScreen(scene, r, "m_GameOverUI", "LEVEL FAILED", Vec4(1.f, 0.45f, 0.4f, 1.f),
                                      "TryAgainButton", "TRY AGAIN", kOrange, [ref] {
                                          if (ref) ref->BtnOnTryAgain();
                                      });
    mc.m_GameWinUI = &BuildEndScreen(scene, r, "m_GameWinUI", "LEVEL COMPLETE!", kGold, "NextLevelButton",
                                     "NEXT LEVEL", kGreen, [ref] {
                                         if (ref) ref->BtnOnNextLevel();
                                     });
    // The tracks start again at level 0 on the next level: said before the player meets it.
    ShadowedLabel(scene, "UpgradesResetText", &mc.m_GameWinUI->transform(),
                  At({0.5f, 0.6f}, {0.f, -200.f}, {1000.f, 80.f}), kUpgradesResetText, kSmallText, kWhite);

    mc.SizeTextPanelPrefab = SizeTextPanel();
    mc.SizeUpTextPanelPrefab = SizeUpTextPanel();
    mc.m_ScorePanel = ScorePanel();
    return root;
}

}  // namespace prefabs
