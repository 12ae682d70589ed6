#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace korva {

class Scene;

// Row and column of a plank cell; rows run along the plane's z, columns
// along its x.
struct CellPos {
    std::int32_t row = 0;
    std::int32_t col = 0;
    bool operator==(const CellPos&) const = default;
};

// One plank cell and the clone of the plank template that shows it. The
// record owns its scene object in the sense that only Dielenliste::entferneDiele
// destroys it; a scene switch takes it with the plane.
class Dieleneigenschaften {
public:
    enum class Dielenzustand : std::int32_t { unsichtbar = 0, platziert = 1, platziertgesperrt = 2, undefiniert = 3 };

    // Both clone the first active "DefaultDiele" object of the current scene
    // under the "DefaultPlane" object and place it by the cell name. Without
    // a template, a plane or a well-formed name the record has no object and
    // an error line says why.
    explicit Dieleneigenschaften(std::string name);
    Dieleneigenschaften(std::string name, Dielenzustand zustand);

    std::string Dielenname;
    bool istBoundry = false;
    bool istGesetzt = false;
    bool istFest = false;
    Dielenzustand DielenzustandderDiele = Dielenzustand::undefiniert;
    Ref<SceneObject> Gameobjekt_Diele;

    // Cell names are "row_col" in canonical decimal ("1_0", "0_-1"). Anything
    // else (leading zeros, "+", blanks, a third part, out of 32-bit range)
    // names no cell, so a name read back always builds the same text again.
    static std::optional<CellPos> parseCellName(std::string_view name);
    static std::string cellName(CellPos pos);
    // The four neighbours in the order L (row - 1), R (row + 1), O (col + 1),
    // U (col - 1); a neighbour beyond the 32-bit range does not exist.
    static std::array<std::optional<std::string>, 4> neighbourNames(CellPos pos);

    static constexpr float kMadeStepX = 0.386f;
    static constexpr float kMadeStepZ = 2.7608f;

private:
    void makeObject(Scene& scene);
};

}  // namespace korva
