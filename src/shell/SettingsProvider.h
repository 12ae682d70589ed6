#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "editor/Dieleneigenschaften.h"

namespace korva {

// The user's choices that must outlive scene switches: the current covering,
// the lock state of the floor patch, the favourites in memory and the plank
// layout lists the editor restores from. Everything else lives and dies with
// its scene. Main thread only, so the lazy creation needs no lock.
class SettingsProvider {
public:
    // Editor mode; the current one is SceneController_04::aktState, not a
    // field here, because it starts anew with every editor scene.
    enum class State : std::int32_t { DEFAULT = 0, PLACE = 1, EDIT = 2, WATCH = 3 };

    static SettingsProvider& GetInstance();

    // For tests only: puts every field back to its first value, in place, so
    // references to the lists stay valid. The app itself never resets the
    // state as a whole.
    static void resetForTests();

    std::string aktKategorie = "1";
    std::string aktTitle = "Solvara Eiche Caucasus";
    std::int32_t aktX = 1286;
    std::int32_t aktY = 194;
    bool onStateChange = false;
    bool moveState = true;
    std::vector<Dieleneigenschaften> SPDielen;
    std::vector<std::string> SPplatzierteDielen;
    std::vector<std::string> SPunsichtbareDielen;
    std::vector<std::string> SPFavoriten;
    std::int32_t AnzahlFavoriten = 0;

private:
    SettingsProvider() = default;
};

}  // namespace korva
