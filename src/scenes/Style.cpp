/*
 * Turns style choices into scene objects: boxes into layout rectangles, icon names into sprites,
 * and label or button requests into child objects with their components. The helpers stack: the
 * button makers and the header build on makePanel, which creates an object, applies its Box
 * through place and adds an Image. An icon goes from shapesOf, a list of point tests, through
 * drawIcon, which samples them into white pixels of varying alpha, to iconSprite, which keeps the
 * sprite in a process-wide map. A screen starts with makeCanvas, whose result is the parent for
 * the rest.
 */
#include "Style.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/Texture.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace korva::style {
namespace {

// --- icons --------------------------------------------------------------
// Each icon is a union of simple shapes in the unit square (y up). They are
// rasterised with 4 x 4 samples a pixel, which gives clean edges at the
// sizes the app shows them without any distance-field work.

using Point = glm::vec2;
using Shape = std::function<bool(Point)>;

constexpr int kIconPixels = 128;
// Samples per axis, so a pixel takes 16 samples and its alpha has 17 possible levels.
constexpr int kSamples = 4;

// Projects p onto the line through a and b and clamps to the segment: with a = (0, 0), b = (1, 0)
// and p = (2, 0), t is 2, becomes 1, and the distance is 1. a and b must differ, because their
// squared distance is the divisor.
float distanceToSegment(Point p, Point a, Point b) {
    Point ab = b - a;
    float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return glm::length(p - (a + t * ab));
}

// A stroke with round ends; radius is half its thickness. The shape makers capture by value, since
// the returned test outlives their arguments.
Shape capsule(Point a, Point b, float radius) {
    return [=](Point p) { return distanceToSegment(p, a, b) <= radius; };
}

Shape disc(Point c, float radius) {
    return [=](Point p) { return glm::length(p - c) <= radius; };
}

// A ring of the given width; with an arc, only the angles (degrees,
// counter-clockwise from the right) from `from` to `to`.
Shape ring(Point c, float radius, float width, float from = 0.0f, float to = 360.0f) {
    return [=](Point p) {
        float d = glm::length(p - c);
        if (std::abs(d - radius) > width * 0.5f) return false;
        float angle = std::atan2(p.y - c.y, p.x - c.x) * 180.0f / std::numbers::pi_v<float>;
        // atan2 yields -180 to 180 while an arc may reach beyond that, so the angle is also tried
        // a full turn up and down. For the Refresh arc, 40 to 330, a point straight below the
        // centre has -90, which fails, and 270, which passes.
        for (float a : {angle, angle + 360.0f, angle - 360.0f})
            if (a >= from && a <= to) return true;
        return false;
    };
}

Shape rect(Point min, Point max) {
    return [=](Point p) { return p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y; };
}

// The border lies inside min and max, so the outer size does not grow with width.
Shape frame(Point min, Point max, float width) {
    return [=](Point p) {
        bool outer = p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y;
        bool inner = p.x > min.x + width && p.y > min.y + width && p.x < max.x - width && p.y < max.y - width;
        return outer && !inner;
    };
}

Shape polygon(std::vector<Point> corners) {
    return [corners = std::move(corners)](Point p) {
        bool inside = false;
        // Even-odd test: each edge crossed by a ray going right from p flips the result. j trails
        // i by one and starts at the last corner, which closes the outline. An edge passes the
        // first condition only if its ends lie on different sides of p.y, so horizontal edges
        // never reach the division.
        for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
            const Point& a = corners[i];
            const Point& b = corners[j];
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        }
        return inside;
    };
}

// The same star as the favourite sprites ("Images/Stern", tools/icons):
// radii 58 and 24, centre 68 below the top, of 128 pixels. One symbol for
// favourites on the menu, the cells and the editor.
std::vector<Point> starCorners() {
    std::vector<Point> out;
    // Ten corners, 36 degrees apart, start at the top and alternate between outer and inner
    // radius. The first is (0.5, 0.922): the centre height 60/128 plus 58/128.
    for (int i = 0; i < 10; ++i) {
        float r = i % 2 == 0 ? 58.0f / 128 : 24.0f / 128;
        float a = std::numbers::pi_v<float> / 2.0f + static_cast<float>(i) * std::numbers::pi_v<float> / 5.0f;
        out.push_back({0.5f + r * std::cos(a), 1.0f - 68.0f / 128 + r * std::sin(a)});
    }
    return out;
}

std::vector<Shape> shapesOf(Icon icon) {
    switch (icon) {
        case Icon::None: return {};
        case Icon::Back: return {capsule({0.62f, 0.18f}, {0.30f, 0.5f}, 0.07f), capsule({0.30f, 0.5f}, {0.62f, 0.82f}, 0.07f)};
        case Icon::Close:
            return {capsule({0.24f, 0.24f}, {0.76f, 0.76f}, 0.07f), capsule({0.24f, 0.76f}, {0.76f, 0.24f}, 0.07f)};
        case Icon::Floor:
            // Three rows 0.18 high with gaps of 0.05; the joints sit at different x in each row.
            return {rect({0.10f, 0.64f}, {0.56f, 0.82f}), rect({0.60f, 0.64f}, {0.90f, 0.82f}),
                    rect({0.10f, 0.41f}, {0.30f, 0.59f}), rect({0.34f, 0.41f}, {0.90f, 0.59f}),
                    rect({0.10f, 0.18f}, {0.70f, 0.36f}), rect({0.74f, 0.18f}, {0.90f, 0.36f})};
        case Icon::Star: return {polygon(starCorners())};
        case Icon::Document:
            return {frame({0.24f, 0.10f}, {0.76f, 0.90f}, 0.07f), capsule({0.36f, 0.68f}, {0.64f, 0.68f}, 0.035f),
                    capsule({0.36f, 0.50f}, {0.64f, 0.50f}, 0.035f), capsule({0.36f, 0.32f}, {0.54f, 0.32f}, 0.035f)};
        case Icon::Hammer:
            // A claw on the left, a flat face on the right; drawn upright
            // and tilted by drawIcon.
            return {polygon({{0.12f, 0.88f}, {0.30f, 0.80f}, {0.80f, 0.80f}, {0.80f, 0.64f}, {0.34f, 0.64f}, {0.24f, 0.70f}}),
                    rect({0.80f, 0.60f}, {0.88f, 0.84f}), capsule({0.52f, 0.64f}, {0.52f, 0.10f}, 0.065f)};
        case Icon::Help:
            // The short stroke continues the hook from its lower end: at -60 degrees on radius
            // 0.13 around (0.5, 0.60) lies (0.565, 0.487), the capsule's first point. Moving the
            // arc means moving that point too.
            return {ring({0.5f, 0.5f}, 0.40f, 0.07f), ring({0.5f, 0.60f}, 0.13f, 0.07f, -60.0f, 180.0f),
                    capsule({0.565f, 0.487f}, {0.5f, 0.42f}, 0.035f), disc({0.5f, 0.27f}, 0.05f)};
        case Icon::Refresh:
            // The ring stays open on the right from 330 to 40 degrees, and the triangle, tip down,
            // covers its upper end as the arrow head.
            return {ring({0.5f, 0.5f}, 0.30f, 0.08f, 40.0f, 330.0f),
                    polygon({{0.62f, 0.72f}, {0.92f, 0.72f}, {0.77f, 0.50f}})};
        case Icon::Ar:
            return {frame({0.28f, 0.08f}, {0.72f, 0.92f}, 0.06f), rect({0.42f, 0.80f}, {0.58f, 0.84f}),
                    capsule({0.38f, 0.30f}, {0.62f, 0.30f}, 0.025f), capsule({0.40f, 0.42f}, {0.60f, 0.42f}, 0.025f),
                    capsule({0.50f, 0.22f}, {0.50f, 0.50f}, 0.025f)};
        case Icon::Pin:
            return {[](Point p) {
                        float d = glm::length(p - Point{0.5f, 0.62f});
                        return d <= 0.26f && d >= 0.10f;
                    },
                    [](Point p) {
                        // A union cannot cut a hole, so each part has to leave it out itself. The
                        // hole reaches down to 0.52 and the triangle up to 0.54; without the
                        // second test the triangle would fill that sliver.
                        bool triangle = polygon({{0.28f, 0.54f}, {0.72f, 0.54f}, {0.5f, 0.08f}})(p);
                        return triangle && glm::length(p - Point{0.5f, 0.62f}) >= 0.10f;
                    }};
        case Icon::Globe:
            return {ring({0.5f, 0.5f}, 0.38f, 0.06f),
                    [](Point p) {
                        // e is 1 on an ellipse with half axes 0.17 and 0.38, and 0.72 on one about
                        // 0.85 times that size. The band between them is thus about 0.026 wide at
                        // the sides and 0.058 at the top and bottom.
                        float e = std::pow((p.x - 0.5f) / 0.17f, 2.0f) + std::pow((p.y - 0.5f) / 0.38f, 2.0f);
                        return e >= 0.72f && e <= 1.0f;
                    },
                    capsule({0.14f, 0.5f}, {0.86f, 0.5f}, 0.03f)};
    }
    // Reached only by a value outside the enumeration; the icon then comes out fully transparent.
    return {};
}

// Icons drawn upright and shown at a slant (the hammer reads better tilted).
float tiltOf(Icon icon) { return icon == Icon::Hammer ? -35.0f : 0.0f; }

// Counts, for each pixel, the samples that fall inside the icon and stores the share as alpha.
TexturePtr drawIcon(Icon icon) {
    const std::vector<Shape> shapes = shapesOf(icon);
    const float tilt = tiltOf(icon) * std::numbers::pi_v<float> / 180.0f;
    const float cosT = std::cos(tilt), sinT = std::sin(tilt);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kIconPixels * kIconPixels * 4), 0);
    for (int y = 0; y < kIconPixels; ++y)
        for (int x = 0; x < kIconPixels; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Samples sit in the middle of their sub-cells: the first of pixel 0 is at
                    // 0.125 of a pixel, the last at 0.875. Row 0 is the bottom of the unit square.
                    Point p{(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSamples) / kIconPixels,
                            (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSamples) / kIconPixels};
                    // Tilted icons are drawn smaller so their corners stay inside.
                    Point d = (p - Point{0.5f, 0.5f}) * (tilt != 0.0f ? 1.3f : 1.0f);
                    // The sample is turned back by the tilt instead of turning the shapes forward.
                    // With -35 degrees the picture therefore leans 35 degrees clockwise, and the
                    // factor 1.3 on the sample shrinks it by the same ratio.
                    p = Point{0.5f, 0.5f} + Point{cosT * d.x + sinT * d.y, -sinT * d.x + cosT * d.y};
                    // A sample counts once however many shapes cover it, so overlaps do not get
                    // denser and hits stays at 16 or below.
                    if (std::any_of(shapes.begin(), shapes.end(), [&](const Shape& s) { return s(p); })) ++hits;
                }
            auto at = static_cast<std::size_t>((y * kIconPixels + x) * 4);
            // Clear pixels are white too, so filtering between neighbours does not darken the
            // edges.
            pixels[at] = pixels[at + 1] = pixels[at + 2] = 255;
            // 16 hits give 255, 8 give 127 and none give 0.
            pixels[at + 3] = static_cast<std::uint8_t>(hits * 255 / (kSamples * kSamples));
        }
    auto texture = std::make_shared<Texture>();
    texture->setPixels(kIconPixels, kIconPixels, std::move(pixels));
    return texture;
}

struct Look {
    glm::vec4 background;
    glm::vec4 label;
    glm::vec4 icon;
};

Look lookOf(ButtonLook look) {
    switch (look) {
        case ButtonLook::Primary: return {kAccent, kOnAccent, kOnAccent};
        case ButtonLook::Secondary: return {kSurface, kText, kAccent};
        case ButtonLook::Plain: return {glm::vec4{0.0f}, kText, kAccent};
    }
    return {kSurface, kText, kAccent};
}

constexpr float kButtonPadding = 44.0f;
constexpr float kIconGap = 32.0f;

}  // namespace

Box Box::fill(float inset) {
    Box b;
    b.anchorMin = {0.0f, 0.0f};
    b.anchorMax = {1.0f, 1.0f};
    // With the anchors apart, size is added to the parent's span, so a negative value shrinks the
    // element: an inset of 10 takes 20 off each axis.
    b.size = {-2.0f * inset, -2.0f * inset};
    return b;
}

Box Box::topStrip(float height, float fromTop, float sideInset) {
    Box b;
    b.anchorMin = {0.0f, 1.0f};
    b.anchorMax = {1.0f, 1.0f};
    // The pivot on the top edge lets position count from there; y points up, hence the minus on
    // fromTop.
    b.pivot = {0.5f, 1.0f};
    b.size = {-2.0f * sideInset, height};
    b.position = {0.0f, -fromTop};
    return b;
}

Box Box::bottomStrip(float height, float fromBottom, float sideInset) {
    Box b;
    b.anchorMin = {0.0f, 0.0f};
    b.anchorMax = {1.0f, 0.0f};
    b.pivot = {0.5f, 0.0f};
    // With a side inset of 60 in a parent 1080 wide, the strip is 960 wide.
    b.size = {-2.0f * sideInset, height};
    b.position = {0.0f, fromBottom};
    return b;
}

Box Box::at(glm::vec2 anchor, glm::vec2 size, glm::vec2 offset) {
    Box b;
    // Both anchors on one point make size the element's real width and height.
    b.anchorMin = b.anchorMax = anchor;
    b.size = size;
    b.position = offset;
    return b;
}

SpritePtr iconSprite(Icon icon) {
    // makeButton relies on this null to leave out the icon and its space.
    if (icon == Icon::None) return nullptr;
    // Drawn once a process: the pictures never change and scenes come and go.
    static std::map<Icon, SpritePtr> drawn;
    // The map has no lock, so calls must not overlap between threads.
    auto it = drawn.find(icon);
    if (it != drawn.end()) return it->second;
    auto sprite = Sprite::create(drawIcon(icon), {0.0f, 0.0f, kIconPixels, kIconPixels}, {0.5f, 0.5f}, 100.0f,
                                 "Icon " + std::to_string(static_cast<int>(icon)));
    drawn.emplace(icon, sprite);
    return sprite;
}

void place(SceneObject& object, const Box& box) {
    RectTransform& r = RectTransform::of(object);
    r.setAnchors(box.anchorMin, box.anchorMax);
    r.setPivot(box.pivot);
    r.setSizeDelta(box.size);
    // A new element adopts its current local position; the box says where it goes.
    r.setAnchoredPosition(box.position);
}

SceneObject* makeCanvas(Scene& scene, const std::string& name) {
    SceneObject* cameraObject = scene.create("Main Camera");
    cameraObject->setTag("MainCamera");
    auto* camera = cameraObject->addComponent<Camera>();
    camera->backgroundColor = kBackground;

    SceneObject* canvas = scene.create(name);
    RectTransform::of(*canvas);
    canvas->addComponent<Canvas>();
    // Created first, so elements added to the canvas later come after it and are drawn over it.
    SceneObject* ground = makePanel(canvas, "Hintergrund", Box::fill(), kBackground);
    ground->getComponent<Image>()->raycastTarget = false;
    return canvas;
}

// The Image keeps its default raycastTarget; callers that want presses to pass through clear it on
// the result.
SceneObject* makePanel(SceneObject* parent, const std::string& name, const Box& box, const glm::vec4& color) {
    SceneObject* o = parent->scene().create(name, parent);
    place(*o, box);
    o->addComponent<Image>()->color = color;
    return o;
}

Text* makeLabel(SceneObject* parent, const std::string& name, const std::string& text, const Box& box, int fontSize,
                TextAnchor alignment, const glm::vec4& color) {
    SceneObject* o = parent->scene().create(name, parent);
    place(*o, box);
    auto* label = o->addComponent<Text>();
    label->setText(text);
    label->setFontSize(fontSize);
    label->setAlignment(alignment);
    label->setWrap(TextWrap::Wrap);
    // The lower bound for shrinking must not exceed the size itself: 64 may shrink to 24, while a
    // requested 20 stays at 20.
    label->setBestFit(std::min(kFontMin, fontSize));
    label->color = color;
    // A label on a button would otherwise take the press in place of the button's background.
    label->raycastTarget = false;
    return label;
}

Button* makeButton(SceneObject* parent, const std::string& name, const std::string& label, Icon icon,
                   const std::string& handlerName, std::function<void()> onClick, const Box& box, ButtonLook look) {
    // Only a box with equal y anchors is raised to the minimum height. In a stretched box size.y
    // is a difference to the parent's height, and raising it would push the button past its
    // parent.
    Box sized = box;
    // Touch targets stay large enough for a thumb, whatever the caller asked.
    if (sized.anchorMin.y == sized.anchorMax.y) sized.size.y = std::max(sized.size.y, kButtonHeight);
    const Look colors = lookOf(look);
    SceneObject* o = makePanel(parent, name, sized, colors.background);
    auto* background = o->getComponent<Image>();

    float textLeft = kButtonPadding;
    if (SpritePtr sprite = iconSprite(icon)) {
        const float iconSize = 88.0f;
        Box iconBox;
        iconBox.anchorMin = iconBox.anchorMax = {0.0f, 0.5f};
        iconBox.pivot = {0.0f, 0.5f};
        iconBox.size = {iconSize, iconSize};
        iconBox.position = {kButtonPadding, 0.0f};
        SceneObject* iconObject = makePanel(o, name + " Icon", iconBox, colors.icon);
        auto* image = iconObject->getComponent<Image>();
        image->sprite = sprite;
        image->preserveAspect = true;
        image->raycastTarget = false;
        // 44 + 88 + 32 = 164, so the label starts 32 right of the icon.
        textLeft = kButtonPadding + iconSize + kIconGap;
    }
    Box textBox = Box::fill();
    textBox.pivot = {0.0f, 0.5f};
    // Takes off the left offset and one padding on the right: 208 with an icon, 88 without, where
    // equal sides keep a centred label in the middle.
    textBox.size = {-(textLeft + kButtonPadding), -24.0f};
    textBox.position = {textLeft, 0.0f};
    textBox.pivot = {0.0f, 0.5f};
    textBox.anchorMin = {0.0f, 0.0f};
    textBox.anchorMax = {1.0f, 1.0f};
    makeLabel(o, name + " Text", label, textBox, kFontButton,
              icon == Icon::None ? TextAnchor::MiddleCenter : TextAnchor::MiddleLeft, colors.label);

    auto* button = o->addComponent<Button>();
    button->targetGraphic = background;
    button->onClick.addListener(handlerName, std::move(onClick));
    return button;
}

Button* makeIconButton(SceneObject* parent, const std::string& name, Icon icon, const std::string& handlerName,
                       std::function<void()> onClick, const Box& box, const glm::vec4& iconColor,
                       const glm::vec4& background) {
    Box sized = box;
    // Each axis is checked on its own, so a box stretched along one axis still gets the minimum on
    // the other.
    if (sized.anchorMin.x == sized.anchorMax.x) sized.size.x = std::max(sized.size.x, kIconButtonSize);
    if (sized.anchorMin.y == sized.anchorMax.y) sized.size.y = std::max(sized.size.y, kIconButtonSize);
    // The hit area is the whole square; a fully clear background still
    // catches the press (the ray caster tests rectangles, not alpha).
    SceneObject* o = makePanel(parent, name, sized, background);
    auto* image = o->getComponent<Image>();

    // The inset is a fifth of the height: a 144 square leaves 28.8 on each side and 86.4 for the
    // icon.
    SceneObject* iconObject = makePanel(o, name + " Icon", Box::fill(sized.size.y * 0.2f), iconColor);
    auto* glyph = iconObject->getComponent<Image>();
    glyph->sprite = iconSprite(icon);
    glyph->preserveAspect = true;
    glyph->raycastTarget = false;

    auto* button = o->addComponent<Button>();
    button->targetGraphic = image;
    button->onClick.addListener(handlerName, std::move(onClick));
    return button;
}

SceneObject* makeHeader(SceneObject* canvas, const std::string& title, const std::string& backHandler,
                        std::function<void()> onBack) {
    SceneObject* header = makePanel(canvas, "Kopfzeile", Box::topStrip(kHeaderHeight), kSurface);
    makePanel(header, "Kopfzeile Linie", Box::bottomStrip(8.0f), kAccent)->getComponent<Image>()->raycastTarget =
        false;
    const float side = kMargin + kIconButtonSize;
    Box titleBox = Box::fill();
    // Both sides give up 60 + 144 = 204, though only the left has a button, so the title stays
    // centred. The back button spans 30 to 174 and leaves 30 free before the title's box.
    titleBox.size = {-2.0f * side, -40.0f};
    makeLabel(header, "Titel", title, titleBox, kFontTitle, TextAnchor::MiddleCenter, kText);
    // Without a handler name there is no back button, and onBack is not used.
    if (!backHandler.empty()) {
        Box backBox;
        backBox.anchorMin = backBox.anchorMax = {0.0f, 0.5f};
        backBox.pivot = {0.0f, 0.5f};
        backBox.size = {kIconButtonSize, kIconButtonSize};
        // The line at the bottom is 8 high, so 4 up centres the button in the space above it.
        backBox.position = {kMargin * 0.5f, 4.0f};
        makeIconButton(header, "Zurück", Icon::Back, backHandler, std::move(onBack), backBox, kAccent);
    }
    return header;
}

}  // namespace korva::style
