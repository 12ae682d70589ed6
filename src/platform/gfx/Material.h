#pragma once
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "Texture.h"

namespace korva {

enum class Shading { Unlit, UnlitTransparent, Lit };

// Shared by every renderer that uses it: changing the texture of one material
// re-textures all of them at once.
struct Material {
    std::string name;
    TexturePtr mainTexture;  // null: plain colour
    glm::vec4 color{1.0f};
    Shading shading = Shading::Unlit;
    bool doubleSided = true;
    // Below the usual queue: behind all content (a camera picture, a
    // stand-in room). Opaque content and the background are both depth
    // tested, so the renderer may draw either first (see GlRenderer);
    // transparent content always comes after both.
    static constexpr int kBackgroundQueue = 1000;
    static constexpr int kGeometryQueue = 2000;
    static constexpr int kTransparentQueue = 3000;
    int renderQueue = kGeometryQueue;  // higher draws later (transparent things last)

    static std::shared_ptr<Material> create(std::string name, glm::vec4 color = glm::vec4(1.0f),
                                            Shading shading = Shading::Unlit) {
        auto m = std::make_shared<Material>();
        m->name = std::move(name);
        m->color = color;
        m->shading = shading;
        if (shading == Shading::UnlitTransparent) m->renderQueue = kTransparentQueue;
        return m;
    }
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace korva
