#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_map>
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
    // The pass for the cells just changed: what the full pass gives them,
    // when the rest of the patch is as the last full pass left it (same
    // layout, same picture files). Otherwise it is the full pass. A tap thus
    // costs what it changes, not the size of the patch.
    void UpdateDielen(const std::vector<std::string>& changed);
    bool UpdateDiele(const std::string& name);
    // The name must be in the list; an absent one changes nothing and
    // returns false, with a warning.
    bool changeDielenzustandeinerDiele(const std::string& name, Dielenzustand zustand);
    bool beinhaltetDiele(const std::string& name) const;
    bool entferneDiele(const std::string& name);
    void splitName(const std::string& name);

    // First cell of that name, or null. Kept in an index by name; a list
    // changed from outside (another size) is indexed anew.
    Dieleneigenschaften* find(const std::string& name);
    std::optional<std::size_t> indexOf(const std::string& name);
    // Edits that keep the index: only the cells from the edit on move.
    Dieleneigenschaften& append(const std::string& name, Dielenzustand zustand);
    void eraseAt(std::size_t at);
    void insertAt(std::size_t at, Dieleneigenschaften cell);
    // Cells laid (placed or locked). Kept by the edits above, and counted
    // anew by a full pass or when the list was changed from outside (another
    // size or storage), so the area shown every frame costs no walk over the
    // patch.
    std::size_t verlegt();
    // Sets a cell's state, keeping the count of laid cells.
    void setzeZustand(Dieleneigenschaften& diele, Dielenzustand zustand);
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
    void layCell(SceneObject& cell, bool carpet);
    bool picturesAsLaid();
    void ensureIndex();
    void rebuildIndex();
    bool parseOffsets(const std::string& name);
    void layLaminate(Scene& scene);
    void layCarpet(Scene& scene);
    // Every pass reads its pictures anew through the scene's image loader, so
    // a covering the loader stored a moment ago shows at once. The start
    // leaves in `problem` the warning of a picture it cannot load; the
    // finish gives null for such a picture.
    // One picture on its way: from the cache when the file is the one
    // decoded before (same modification time and size), else decoding.
    struct Laden {
        std::string file;
        std::filesystem::file_time_type modified{};
        std::uintmax_t size = 0;
        TexturePtr cached;
        IMG2Sprite::PendingTexture pending;
        std::string problem;
    };
    TexturePtr loadTexture(std::string_view element);
    Laden startTexture(std::string_view element);
    TexturePtr finishTexture(Laden& laden);
    // Forgets what the pass did not ask for: another covering's pictures.
    void keepOnlyCached(const std::vector<std::string>& files);
    MaterialPtr materialFor(std::string_view element) const;

    struct Cached {
        std::filesystem::file_time_type modified{};
        std::uintmax_t size = 0;
        TexturePtr texture;
    };
    // Decoded pictures by file: a pass decodes a covering's pictures once per
    // file version, so a tap or a mode change costs no decode.
    std::unordered_map<std::string, Cached> textureCache_;
    // The layout the last full pass laid (true: carpet), none before it.
    std::optional<bool> laidCarpet_;
    static bool isLaid(Dielenzustand z) { return z == Dielenzustand::platziert || z == Dielenzustand::platziertgesperrt; }
    bool countValid() const { return countedSize_ == Dielen.size() && countedData_ == Dielen.data(); }
    void recount();
    // After an edit: adjusts a count that was valid before it by `delta`.
    void countEdited(bool wasValid, std::ptrdiff_t delta);
    std::size_t laid_ = 0;
    std::size_t countedSize_ = static_cast<std::size_t>(-1);
    const Dieleneigenschaften* countedData_ = nullptr;
    std::unordered_map<std::string, std::size_t> index_;
    std::size_t indexedSize_ = static_cast<std::size_t>(-1);
    const Dieleneigenschaften* indexedData_ = nullptr;

public:
    // Decodes the passes started since the grid was made (for tests and
    // benchmarks: a second pass over the same files adds none).
    std::size_t decodesStarted() const { return decodesStarted_; }

private:
    std::size_t decodesStarted_ = 0;
};

}  // namespace korva
