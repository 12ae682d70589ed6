/*
 * Turns plank cell names into grid positions and builds the scene object that shows a cell.
 * Construction runs makeObject, which parses the name and clones the template under the plane.
 * Dielenliste reads positions back through the same parser, so cellName and parseCellName must
 * stay exact inverses. The template and plane must already be in the current scene when a record
 * is built.
 */
#include "Dieleneigenschaften.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"

namespace korva {
namespace {

// Canonical decimal only: from_chars alone would take "01" and "-0", and
// cells are matched by their exact names, so such a text names no cell.
std::optional<std::int32_t> parseInt32(std::string_view text) {
    std::string_view digits = text.substr(!text.empty() && text.front() == '-' ? 1 : 0);
    if (digits.empty() || (digits.front() == '0' && (digits.size() > 1 || digits.size() != text.size())))
        return std::nullopt;
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // A number out of range sets ec; leftover text stops ptr early. For "1_0_2" the column text is
    // "0_2", parsing halts at the second underscore and the name is rejected.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Adds in 64 bits because stepping past the 32-bit limit in the narrow type would be undefined
// behaviour.
std::optional<std::int32_t> shifted(std::int32_t value, int delta) {
    std::int64_t wide = static_cast<std::int64_t>(value) + delta;
    if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(wide);
}

}  // namespace

Dieleneigenschaften::Dieleneigenschaften(std::string name) : Dielenname(std::move(name)) {
    makeObject(Engine::current().scene());
}

Dieleneigenschaften::Dieleneigenschaften(std::string name, Dielenzustand zustand) : Dielenname(std::move(name)) {
    makeObject(Engine::current().scene());
    // Set even when makeObject gave up, so a record without an object still carries its state.
    DielenzustandderDiele = zustand;
}

void Dieleneigenschaften::makeObject(Scene& scene) {
    SceneObject* original = scene.findWithTag("DefaultDiele");
    SceneObject* plane = scene.findWithTag("DefaultPlane");
    auto pos = parseCellName(Dielenname);
    // Checked before cloning, so a failure leaves Gameobjekt_Diele empty and the scene untouched.
    if (!original || !plane || !pos) {
        Log::error("Diele '" + Dielenname + "' nicht angelegt: " +
                   (!pos ? "kein Zellenname" : !original ? "keine Vorlage DefaultDiele" : "keine DefaultPlane"));
        return;
    }
    SceneObject* clone = scene.instantiateNamed(*original, *plane, Dielenname);
    // "2_-1" lands at x = -0.386, z = 5.5216. The quaternion takes w first, so this is no
    // rotation.
    clone->transform().setLocal(
        {static_cast<float>(pos->col) * kMadeStepX, 0.0f, static_cast<float>(pos->row) * kMadeStepZ},
        glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(1.0f));
    // The full layout passes in Dielenliste find the cells to move by this tag.
    clone->setTag("DefaultDiele");
    Gameobjekt_Diele = clone;
}

std::optional<CellPos> Dieleneigenschaften::parseCellName(std::string_view name) {
    auto cut = name.find('_');
    if (cut == std::string_view::npos) return std::nullopt;
    auto row = parseInt32(name.substr(0, cut));
    auto col = parseInt32(name.substr(cut + 1));
    if (!row || !col) return std::nullopt;
    return CellPos{*row, *col};
}

std::string Dieleneigenschaften::cellName(CellPos pos) { return std::to_string(pos.row) + "_" + std::to_string(pos.col); }

std::array<std::optional<std::string>, 4> Dieleneigenschaften::neighbourNames(CellPos pos) {
    std::array<std::optional<std::string>, 4> out;
    const std::array<std::pair<int, int>, 4> steps{{{-1, 0}, {1, 0}, {0, 1}, {0, -1}}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        auto row = shifted(pos.row, steps[i].first);
        auto col = shifted(pos.col, steps[i].second);
        // A missing neighbour leaves its slot empty instead of closing the gap, so an index always
        // means the same direction: at row 2147483647 slot 1 stays empty.
        if (row && col) out[i] = cellName({*row, *col});
    }
    return out;
}

}  // namespace korva
