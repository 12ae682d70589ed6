#pragma once
#include <array>

#include <glm/glm.hpp>

#include "platform/gfx/Material.h"
#include "platform/gfx/Sprite.h"

namespace korva {

class Scene;
class SceneObject;

// Builds the plank template "x_x" (the centre cell, cloned for every other
// cell) and the plane the cells lie on, so the editor scene and the tests
// build the same asset. Units are metres; the plane's y is up.
//
//   x_x (tag "DefaultDiele")
//     0 plank body, lying flat: local x along the columns, local y along the
//       rows; quads "Textur1" + "Textur2" end to end in column A, half
//       "Textur4u", full "Textur3", half "Textur4o" in column B
//     1 edit backdrop (mesh), 2 plus marker, 3 minus marker (sprites);
//       authored hidden, the floor layer driver shows them in mode EDIT
//     4 "boundryBox": the frame, 1/100 of a laminate cell at scale 100, with
//       the collider and the tap handler, so the tap area follows the layout
//   The body's quads start at the cell's corner; the cell's own origin, and
//   the backdrop's, markers' and frame's, is the cell's middle.
class PlankTemplate {
public:
    static constexpr float kQuadWidth = 0.19303f;
    static constexpr float kQuadLength = 1.37859f;
    static constexpr float kFrameWidth = 0.00386f;
    static constexpr float kFrameLength = 0.027608f;
    // A cell's origin is its middle, so the patch's origin, where the anchor
    // holds it and two fingers turn and size it, is the middle of the centre
    // plank: a tap puts the patch under the finger, not beside it. The quads
    // stay corner-pivoted in the body, which the pass sets back by half a
    // cell of the current layout.
    static constexpr glm::vec3 kLaminateBody{-0.193f, 0.0f, -1.3804f};
    static constexpr glm::vec3 kCarpetBody{-0.4975f, 0.0f, -0.536f};
    // The markers' width on the floor, and where they sit on a cell: in its
    // middle, for laminate and for the carpet's larger cell.
    static constexpr float kMarkerSize = 0.24f;
    static constexpr glm::vec3 kMarker{0.0f, 0.003f, 0.0f};

    // The shared materials of the texture elements "1", "2", "3", "4o", "4u".
    static std::array<MaterialPtr, 5> createMaterials();
    // Tagged "DefaultPlane".
    static SceneObject* createPlane(Scene& scene, SceneObject* parent = nullptr);
    static SceneObject* createTemplate(Scene& scene, SceneObject& plane, const std::array<MaterialPtr, 5>& materials);

    static SpritePtr plusSprite();
    static SpritePtr minusSprite();
};

}  // namespace korva
