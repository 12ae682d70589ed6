/*
 * Edits the grid cell by cell and records how to reverse each edit. tippe() and fuelle() work
 * through setze(), neu() and weg(), which change the grid and note the change in offen_;
 * abschliessen() then moves offen_ to verlauf_ as one step. rueckgaengig() walks the last step
 * backwards with calls that record nothing. All three entry points clear geaendert_ first and
 * leave in it the names for the caller's pass.
 */
#include "DielenBearbeitung.h"

#include <algorithm>

#include "editor/Dielenliste.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace korva {
namespace {

bool touchesCentre(CellPos pos) {
    for (const auto& n : Dieleneigenschaften::neighbourNames(pos))
        if (n && *n == "0_0") return true;
    return false;
}

}  // namespace

bool DielenBearbeitung::namenSynchron() const { return namen_ && namen_->size() == grid_.Dielen.size(); }

void DielenBearbeitung::hinzu(const std::string& name, Dielenzustand zustand) {
    // Asked before the append: afterwards the two lengths differ by one and a list that was in
    // step would look out of step.
    const bool synchron = namenSynchron();
    grid_.append(name, zustand);
    if (synchron) namen_->push_back(name);
    geaendert_.push_back(name);
}

void DielenBearbeitung::entferne(std::size_t at) {
    const bool synchron = namenSynchron();
    if (SceneObject* o = grid_.Dielen[at].Gameobjekt_Diele.get()) o->destroy();
    // The name is copied before eraseAt(), after which the same index means another cell or none.
    geaendert_.push_back(grid_.Dielen[at].Dielenname);
    grid_.eraseAt(at);
    if (synchron) namen_->erase(namen_->begin() + static_cast<std::ptrdiff_t>(at));
}

void DielenBearbeitung::neu(const std::string& name, Dielenzustand zustand) {
    hinzu(name, zustand);
    offen_.aenderungen.push_back({Art::Neu, name});
}

void DielenBearbeitung::weg(const std::string& name) {
    auto at = grid_.indexOf(name);
    if (!at) return;
    offen_.aenderungen.push_back({Art::Weg, name, grid_.Dielen[*at].DielenzustandderDiele, *at});
    entferne(*at);
}

void DielenBearbeitung::setze(const std::string& name, Dielenzustand zustand) {
    Dieleneigenschaften* d = grid_.find(name);
    // A cell already in the wanted state leaves no record, so a step that changed nothing stays
    // empty and abschliessen() does not keep it.
    if (!d || d->DielenzustandderDiele == zustand) return;
    offen_.aenderungen.push_back({Art::Zustand, name, d->DielenzustandderDiele});
    grid_.setzeZustand(*d, zustand);
    geaendert_.push_back(name);
}

void DielenBearbeitung::oeffneUm(CellPos pos) {
    for (const auto& n : Dieleneigenschaften::neighbourNames(pos))
        if (n && *n != "0_0" && !grid_.find(*n)) neu(*n, Dielenzustand::unsichtbar);
}

// An empty slot that touches neither the centre nor a laid plank.
bool DielenBearbeitung::lose(const std::string& name) {
    Dieleneigenschaften* d = grid_.find(name);
    auto pos = Dieleneigenschaften::parseCellName(name);
    if (!d || !pos || d->DielenzustandderDiele != Dielenzustand::unsichtbar || touchesCentre(*pos)) return false;
    for (const auto& n : Dieleneigenschaften::neighbourNames(*pos)) {
        Dieleneigenschaften* near = n ? grid_.find(*n) : nullptr;
        if (near && near->DielenzustandderDiele == Dielenzustand::platziert) return false;
    }
    return true;
}

void DielenBearbeitung::abschliessen(std::uint64_t frame) {
    if (offen_.aenderungen.empty()) return;
    offen_.frame = frame;
    verlauf_.push_back(std::move(offen_));
    // A moved-from step has no dependable content, so it is reset before the next edit adds to it.
    offen_ = {};
    if (verlauf_.size() > kMaxSchritte) verlauf_.pop_front();
}

bool DielenBearbeitung::tippe(const std::string& name, std::uint64_t frame) {
    geaendert_.clear();
    Dieleneigenschaften* cell = grid_.find(name);
    auto pos = Dieleneigenschaften::parseCellName(name);
    if (!cell || !pos) return false;
    if (cell->DielenzustandderDiele == Dielenzustand::unsichtbar) {
        setze(name, Dielenzustand::platziert);
        oeffneUm(*pos);
    } else {
        // The state changes before the search, since lose() looks for laid neighbours and would
        // still find this plank. Taking away the only plank, at row 0 and column 1, removes the
        // slots at column 2 and at rows 1 and -1 beside it; the cell itself stays as a slot
        // because it touches the centre.
        setze(name, Dielenzustand::unsichtbar);
        // Only the cell and its neighbours can have lost their last plank:
        // the rest of the grid kept the rules before the tap.
        std::vector<std::string> candidates;
        for (const auto& n : Dieleneigenschaften::neighbourNames(*pos))
            if (n) candidates.push_back(*n);
        candidates.push_back(name);
        std::vector<std::string> loose;
        for (const auto& c : candidates)
            if (lose(c)) loose.push_back(c);
        for (const auto& c : loose) weg(c);
    }
    abschliessen(frame);
    return true;
}

std::size_t DielenBearbeitung::fuelle(CellPos a, CellPos b, std::uint64_t frame) {
    geaendert_.clear();
    const std::int64_t r0 = std::min(a.row, b.row), r1 = std::max(a.row, b.row);
    const std::int64_t c0 = std::min(a.col, b.col), c1 = std::max(a.col, b.col);
    if ((r1 - r0 + 1) * (c1 - c0 + 1) > kMaxFuellung) {
        Log::warning("Fläche zu groß zum Füllen: " + std::to_string(r1 - r0 + 1) + " x " + std::to_string(c1 - c0 + 1) +
                     " Felder");
        return 0;
    }
    // All cells are laid before any slot is opened. Opening slots along the way would create cells
    // inside the rectangle as unsichtbar first and then record a second change to lay them.
    std::size_t laid = 0;
    for (std::int64_t r = r0; r <= r1; ++r)
        for (std::int64_t c = c0; c <= c1; ++c) {
            CellPos pos{static_cast<std::int32_t>(r), static_cast<std::int32_t>(c)};
            if (r == 0 && c == 0) continue;
            const std::string name = Dieleneigenschaften::cellName(pos);
            Dieleneigenschaften* cell = grid_.find(name);
            if (cell && cell->DielenzustandderDiele == Dielenzustand::platziert) continue;
            if (cell)
                setze(name, Dielenzustand::platziert);
            else
                neu(name, Dielenzustand::platziert);
            ++laid;
        }
    // The slots around the rectangle; inside it every neighbour is laid.
    for (std::int64_t r = r0; r <= r1; ++r)
        for (std::int64_t c = c0; c <= c1; ++c)
            if (r == r0 || r == r1 || c == c0 || c == c1)
                oeffneUm({static_cast<std::int32_t>(r), static_cast<std::int32_t>(c)});
    abschliessen(frame);
    return laid;
}

bool DielenBearbeitung::rueckgaengig() {
    geaendert_.clear();
    if (verlauf_.empty()) return false;
    Schritt schritt = std::move(verlauf_.back());
    verlauf_.pop_back();
    // Backwards, so that each stored index meets the list it was taken from: removals at 5 and
    // then at 7 are put back at 7 first, then at 5.
    for (auto it = schritt.aenderungen.rbegin(); it != schritt.aenderungen.rend(); ++it) {
        switch (it->art) {
            case Art::Neu:
                if (auto at = grid_.indexOf(it->name)) entferne(*at);
                break;
            case Art::Weg: {
                const bool synchron = namenSynchron();
                // Should the list have become shorter from elsewhere, the cell goes to its end
                // instead of past it. It returns with name and state only, as entferne() destroyed
                // its scene object.
                std::size_t at = std::min(it->index, grid_.Dielen.size());
                grid_.insertAt(at, Dieleneigenschaften(it->name, it->vorher));
                if (synchron) namen_->insert(namen_->begin() + static_cast<std::ptrdiff_t>(at), it->name);
                geaendert_.push_back(it->name);
                break;
            }
            case Art::Zustand:
                if (Dieleneigenschaften* d = grid_.find(it->name)) grid_.setzeZustand(*d, it->vorher);
                geaendert_.push_back(it->name);
                break;
        }
    }
    return true;
}

// Counts from the back and stops at the first older step, which relies on frames not falling along
// verlauf_. With steps at frames 3, 5 and 5, asking for frame 5 gives 1.
std::size_t DielenBearbeitung::schritteVor(std::uint64_t frame) const {
    std::size_t n = verlauf_.size();
    while (n > 0 && verlauf_[n - 1].frame >= frame) --n;
    return n;
}

}  // namespace korva
