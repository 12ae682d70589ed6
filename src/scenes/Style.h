#pragma once
#include <functional>
#include <string>

#include <glm/glm.hpp>

#include "platform/gfx/Sprite.h"
#include "platform/ui/Text.h"

namespace korva {

class Scene;
class SceneObject;
class Button;
class Image;

// The look every scene of the app shares: one palette, one font, one set of
// sizes and the helpers that build the recurring elements with them. Scene
// builders use these instead of their own colours and sizes, so the app looks
// the same from the start-up check to the editor. All sizes are in the
// canvas's reference units (1080 x 1920 portrait).
namespace style {

// Palette: a warm white ground, charcoal text and the chain's orange as the
// one accent. Colours are red, green, blue, alpha from 0 to 1.
inline constexpr glm::vec4 kBackground{250.0f / 255, 247.0f / 255, 242.0f / 255, 1.0f};  // warm white
inline constexpr glm::vec4 kSurface{1.0f, 1.0f, 1.0f, 1.0f};                                // cards, panels
inline constexpr glm::vec4 kText{46.0f / 255, 48.0f / 255, 51.0f / 255, 1.0f};             // charcoal
inline constexpr glm::vec4 kTextMuted{108.0f / 255, 110.0f / 255, 114.0f / 255, 1.0f};
inline constexpr glm::vec4 kAccent{232.0f / 255, 113.0f / 255, 10.0f / 255, 1.0f};         // orange
inline constexpr glm::vec4 kAccentDark{186.0f / 255, 86.0f / 255, 0.0f, 1.0f};
inline constexpr glm::vec4 kAccentSoft{253.0f / 255, 236.0f / 255, 220.0f / 255, 1.0f};   // orange tint for hints
inline constexpr glm::vec4 kOnAccent{1.0f, 1.0f, 1.0f, 1.0f};                               // text on the accent
inline constexpr glm::vec4 kDivider{226.0f / 255, 221.0f / 255, 213.0f / 255, 1.0f};
inline constexpr glm::vec4 kShade{0.0f, 0.0f, 0.0f, 0.45f};                                 // behind modal panels

// Sizes. A touch target is never lower than kButtonHeight (48 dp on a
// 1080-wide phone is about 144 px).
inline constexpr float kMargin = 60.0f;
inline constexpr float kGap = 36.0f;
inline constexpr float kHeaderHeight = 200.0f;
inline constexpr float kButtonHeight = 168.0f;
inline constexpr float kIconButtonSize = 144.0f;
inline constexpr int kFontTitle = 64;
inline constexpr int kFontButton = 50;
inline constexpr int kFontBody = 44;
inline constexpr int kFontSmall = 36;
// Best fit never shrinks a text below this size.
inline constexpr int kFontMin = 24;

// Where an element sits in its parent: anchors, pivot, size delta and the
// anchored position, as the layout rectangle takes them.
struct Box {
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    glm::vec2 size{100.0f};
    glm::vec2 position{0.0f};

    // The whole parent, inset by `inset` on every side.
    static Box fill(float inset = 0.0f);
    // A strip across the parent's full width, its top `fromTop` below the
    // parent's top edge.
    static Box topStrip(float height, float fromTop = 0.0f, float sideInset = 0.0f);
    // A strip across the full width at the bottom.
    static Box bottomStrip(float height, float fromBottom = 0.0f, float sideInset = 0.0f);
    // A fixed-size element centred on an anchor point of the parent, moved by
    // `offset`.
    static Box at(glm::vec2 anchor, glm::vec2 size, glm::vec2 offset = {0.0f, 0.0f});
};

// Our own icons, drawn in code (white on transparent, tinted by the Image).
enum class Icon {
    None,
    Back,      // chevron pointing left
    Close,     // a cross
    Floor,     // staggered planks
    Star,      // favourites
    Document,  // legal pages
    Hammer,    // DIY blog
    Help,      // question mark in a ring
    Refresh,   // circular arrow
    Ar,        // phone frame over a floor grid
    Pin,       // market location
    Globe,     // opens a web page
};

// The sprite of an icon, drawn once per process and shared.
SpritePtr iconSprite(Icon icon);

enum class ButtonLook {
    Primary,    // orange with white text: the main action of a screen
    Secondary,  // white card with charcoal text and an orange icon
    Plain,      // no background (icon buttons on a header or panel)
};

// Applies the box to the object's layout rectangle.
void place(SceneObject& object, const Box& box);

// The root of a screen: a camera that clears to the background colour and a
// canvas at the reference resolution with a full-screen background image.
// Returns the canvas object; build the screen's elements below it.
SceneObject* makeCanvas(Scene& scene, const std::string& name = "Canvas");

// A plain rectangle of `color` (an Image without sprite).
SceneObject* makePanel(SceneObject* parent, const std::string& name, const Box& box,
                       const glm::vec4& color = kSurface);

// A text in the app's font, shrinking to fit its box (never overflows it).
Text* makeLabel(SceneObject* parent, const std::string& name, const std::string& text, const Box& box,
                int fontSize = kFontBody, TextAnchor alignment = TextAnchor::MiddleCenter,
                const glm::vec4& color = kText);

// A button with a label and an optional icon on its left. The click listener
// carries `handlerName`, so the scenario runner's `press HANDLER` finds the
// button by the handler it is bound to. The label object is named
// name + " Text", the icon object name + " Icon".
Button* makeButton(SceneObject* parent, const std::string& name, const std::string& label, Icon icon,
                   const std::string& handlerName, std::function<void()> onClick, const Box& box,
                   ButtonLook look = ButtonLook::Secondary);

// A square button that shows only an icon (close, back, info ...), at least
// kIconButtonSize large whatever `box` says.
Button* makeIconButton(SceneObject* parent, const std::string& name, Icon icon, const std::string& handlerName,
                       std::function<void()> onClick, const Box& box, const glm::vec4& iconColor = kText,
                       const glm::vec4& background = glm::vec4{0.0f});

// The header bar at the top of a screen: the title centred and, when a
// handler name is given, a back button on the left bound to it (named
// "Zurück"). Returns the header object ("Kopfzeile").
SceneObject* makeHeader(SceneObject* canvas, const std::string& title, const std::string& backHandler = {},
                        std::function<void()> onBack = {});

}  // namespace style
}  // namespace korva
