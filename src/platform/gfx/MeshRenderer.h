#pragma once
#include "Material.h"
#include "Mesh.h"
#include "platform/engine/Component.h"

namespace korva {

// Draws a mesh with a (shared) material at its object's world transform.
// Switching it off (setEnabled(false)) hides the mesh but keeps the object.
class MeshRenderer : public Cloneable<MeshRenderer> {
public:
    MeshPtr mesh;
    MaterialPtr material;

    std::string typeName() const override { return "MeshRenderer"; }
};

}  // namespace korva
