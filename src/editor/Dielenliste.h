#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/Dieleneigenschaften.h"
#include "platform/IMG2Sprite.h"
#include "platform/gfx/Material.h"

namespace korva {

class Scene;
class SceneObject;

// The plank grid of the editor scene: the cell records, and the full pass
// that re-textures and re-lays every plank from the current covering.
// The cell objects are positioned from their names, not from this list, so
// the pass also treats a clone that the list no longer holds.
class Dielenliste {
public:
    using Dielenzustand = Dieleneigenschaften::Dielenzustand;

    Dielenliste(MaterialPtr m1, MaterialPtr m2, MaterialPtr m3, MaterialPtr m4o, MaterialPtr m4u);

    std::vector<Dieleneigenschaften> Dielen;
    static constexpr std::array<std::string_view, 5> DielenElemente{"1", "2", "3", "4o", "4u"};
    // One material per texture element, shared by every plank: setting its
    // texture re-textures the whole patch at once.
    MaterialPtr __1, __2, __3, __4o, __4u;
    std::string lastMaterial = "Laminat";
    std::int32_t offset_row = 0;
    std::int32_t offset_col = 0;
    // The last pass found a picture of the covering missing or broken.
    bool bilderFehlen = false;

    void UpdateDielen();
    bool UpdateDiele(const std::string& name);
    // The name must be in the list; an absent one changes nothing and
    // returns false, with a warning.
    bool changeDielenzustandeinerDiele(const std::string& name, Dielenzustand zustand);
    bool beinhaltetDiele(const std::string& name) const;
    bool entferneDiele(const std::string& name);
    void splitName(const std::string& name);

    // First cell of that name, or null.
    Dieleneigenschaften* find(const std::string& name);
    // Removes every named cell in one sweep of the list; same effect as
    // entferneDiele for each name, without a scan per name.
    void entferneDielen(const std::vector<std::string>& names);

    // The picture file of one texture element of the current covering, or
    // empty when there is no data folder or a name part from the catalogue
    // would leave the material folder.
    static std::string pictureFile(std::string_view element);
    static bool isCarpet(const std::string& kategorie) { return kategorie == "19" || kategorie == "20"; }

    static constexpr float kLaminateStepX = 0.386f;
    // The same row step as a new cell's, so a row of planks stands at the
    // covering's true length whether or not a pass has run since.
    static constexpr float kLaminateStepZ = 2.7608f;
    static constexpr float kCarpetStepX = 0.995f;
    static constexpr float kCarpetStepZ = 1.072f;

private:
    static void applyStateView(const Dieleneigenschaften& diele);
    static void layEditParts(SceneObject& cell, bool carpet);
    bool parseOffsets(const std::string& name);
    void layLaminate(Scene& scene);
    void layCarpet(Scene& scene);
    // Every pass reads its pictures anew through the scene's image loader, so
    // a covering the loader stored a moment ago shows at once. The start
    // leaves in `problem` the warning of a picture it cannot load; the
    // finish gives null for such a picture.
    TexturePtr loadTexture(std::string_view element);
    static IMG2Sprite::PendingTexture startTexture(std::string_view element, std::string& problem);
    static TexturePtr finishTexture(IMG2Sprite::PendingTexture pending, const std::string& problem);
    MaterialPtr materialFor(std::string_view element) const;
};

}  // namespace korva
