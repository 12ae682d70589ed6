#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Material.h"
#include "Mesh.h"
#include "platform/engine/Component.h"

namespace korva {

class MeshRenderer;

// Lets the draw list show a flat group of pictures (the quads of one plank)
// as a single quad when the group is far away: the children's pictures are
// composed into one texture, which the draw list uses only while it is not
// magnified on screen, so the far group looks as its parts would after the
// texture filtering that far. A patch of planks then costs the rasteriser
// two triangles a plank instead of two a quad.
//
// Composed are the group object's direct children with an enabled mesh
// renderer: unlit, opaque rectangles (quads) lying in the object's x-y
// plane, turned with it, on its layer, in one render queue of the opaque
// content (not the background's, not the transparent ones). Any other
// drawing child leaves the whole group drawn as it is. Groups that look
// alike (clones of one plank) share one composed texture.
class LodGroup : public Cloneable<LodGroup> {
public:
    // Texels of the composed picture along the group's longer side; the
    // shorter side keeps the group's proportions.
    int longSideTexels = 512;

    struct Proxy {
        MeshPtr mesh;        // one quad over the children, in the group's space
        TexturePtr texture;  // their pictures and colours, composed; null when all one colour
        glm::vec4 color{1.0f};  // that colour
        glm::ivec2 texels{0};
        glm::vec2 min{0.0f}, max{0.0f};  // the quad's corners, in the group's space
        bool doubleSided = true;
        int queue = Material::kGeometryQueue;
    };

    // The proxy for the children as they are now, or null when they cannot
    // be composed. `covered` receives the renderers it stands for. Checked
    // every frame; composed again only when a child, its picture or its
    // place changes.
    const Proxy* proxy(std::vector<MeshRenderer*>& covered);

    std::string typeName() const override { return "LodGroup"; }

    // The proxy's quad, placed with the group's world matrix, is drawn in
    // place of the children when no side of it spans more screen pixels
    // than the composed texture has texels along it.
    static bool far(const Proxy& proxy, const glm::mat4& model, const glm::mat4& viewProjection, glm::ivec2 screen);

    // What a child contributes, as compared from frame to frame.
    struct Part {
        const MeshRenderer* renderer;
        const Mesh* mesh;
        std::uint64_t meshVersion;
        std::uint64_t textureId;
        const Texture* texture;
        std::uint64_t textureVersion;
        glm::vec4 color;
        glm::vec3 position;
        glm::quat rotation;
        glm::vec3 scale;
        int layer;
        int queue;
        Shading shading;
        bool doubleSided;
        bool operator==(const Part&) const = default;
    };

private:
    void gather(std::vector<Part>& parts) const;

    std::vector<Part> parts_;  // what the proxy was composed from
    std::shared_ptr<const Proxy> proxy_;
    bool gathered_ = false;
    int layer_ = 0;
    int texels_ = 0;
};

}  // namespace korva
