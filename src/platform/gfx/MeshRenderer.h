#pragma once
#include <cstdint>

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
    // The draw list build that drew a far LodGroup's picture in this mesh's
    // place (see LodGroup); a stamp, so nothing has to clear it.
    std::uint64_t coveredInBuild = 0;

    std::string typeName() const override { return "MeshRenderer"; }
};

}  // namespace korva
