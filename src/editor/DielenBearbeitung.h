#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "editor/Dieleneigenschaften.h"

namespace korva {

class Dielenliste;

// What a person does to the plank grid, tap by tap and fill by fill, each as
// one step that undo takes back whole. A step keeps only the cells it
// touched, so a tap costs the same on a patch of ten cells or of ten
// thousand, and so does taking it back.
//
// Every step keeps the grid's two rules: each laid plank has its four
// neighbours as cells, and each empty slot touches a laid plank or the
// centre. The caller runs the grid's pass afterwards; nothing here draws.
class DielenBearbeitung {
public:
    using Dielenzustand = Dieleneigenschaften::Dielenzustand;
    // More than a person takes back in one go; older steps are forgotten.
    static constexpr std::size_t kMaxSchritte = 100;
    // A fill larger than this is refused: a drag across a whole floor at the
    // smallest pinch would otherwise make cells by the hundred thousand.
    static constexpr std::int64_t kMaxFuellung = 20000;

    // `namen`, when given, is kept equal to the grid's names in order (the
    // driver's list for inspection), without copying it whole on every tap.
    explicit DielenBearbeitung(Dielenliste& grid, std::vector<std::string>* namen = nullptr)
        : grid_(grid), namen_(namen) {}

    // A tap on a cell: an empty slot becomes a plank with empty slots opened
    // around it; anything else is taken away, with the slots that then touch
    // neither a plank nor the centre. False (and no step) for a name that is
    // not in the grid, such as the centre.
    bool tippe(const std::string& name, std::uint64_t frame = 0);
    // Lays every cell from `a` to `b` (rows and columns inclusive, either
    // order), the centre aside, and opens the slots around them, as if each
    // cell had been tapped in turn. Returns the cells newly laid; one step
    // when any changed.
    std::size_t fuelle(CellPos a, CellPos b, std::uint64_t frame = 0);
    // Takes back the last step; false when there is none.
    bool rueckgaengig();

    std::size_t schritte() const { return verlauf_.size(); }
    // The cells the last tap, fill or undo made, changed or took away: what
    // the pass after it has to lay.
    const std::vector<std::string>& geaendert() const { return geaendert_; }
    // Steps made before the given frame (a fill folds the tap of its own
    // touch, which the press system made in the frame the finger landed).
    std::size_t schritteVor(std::uint64_t frame) const;

private:
    enum class Art { Neu, Weg, Zustand };
    struct Aenderung {
        Art art;
        std::string name;
        Dielenzustand vorher = Dielenzustand::unsichtbar;
        std::size_t index = 0;
    };
    struct Schritt {
        std::uint64_t frame = 0;
        std::vector<Aenderung> aenderungen;
    };

    bool namenSynchron() const;
    void hinzu(const std::string& name, Dielenzustand zustand);
    void entferne(std::size_t at);
    void neu(const std::string& name, Dielenzustand zustand);
    void weg(const std::string& name);
    void setze(const std::string& name, Dielenzustand zustand);
    void oeffneUm(CellPos pos);
    bool lose(const std::string& name);
    void abschliessen(std::uint64_t frame);

    Dielenliste& grid_;
    std::vector<std::string>* namen_ = nullptr;
    std::vector<std::string> geaendert_;
    std::deque<Schritt> verlauf_;
    Schritt offen_;
};

}  // namespace korva
