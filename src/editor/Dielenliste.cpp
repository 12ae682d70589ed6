#include "Dielenliste.h"

#include <algorithm>
#include <unordered_set>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "editor/PlankTemplate.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/SpriteRenderer.h"
#include "shell/SettingsProvider.h"
#include "platform/IMG2Sprite.h"
#include "platform/storage/DataFolder.h"

namespace korva {
namespace {

constexpr glm::vec3 kQuad1Seam{-0.0009650346f, -0.006899934f, 0.0f};
constexpr glm::vec3 kCarpetQuadScale{5.1546392f, 0.777605f, 1.0f};
constexpr glm::vec3 kLaminateFrameScale{100.0f, 100.0f, 100.0f};
constexpr glm::vec3 kCarpetFrameScale{257.73196f, 38.88025f, 50.0f};

void setMeshOn(SceneObject* o, bool on) {
    if (!o) return;
    if (auto* r = o->getComponent<MeshRenderer>()) r->setEnabled(on);
}

void setSpriteOn(SceneObject* o, bool on) {
    if (!o) return;
    if (auto* r = o->getComponent<SpriteRenderer>()) r->setEnabled(on);
}

}  // namespace

Dielenliste::Dielenliste(MaterialPtr m1, MaterialPtr m2, MaterialPtr m3, MaterialPtr m4o, MaterialPtr m4u)
    : __1(std::move(m1)), __2(std::move(m2)), __3(std::move(m3)), __4o(std::move(m4o)), __4u(std::move(m4u)) {}

Dieleneigenschaften* Dielenliste::find(const std::string& name) {
    for (auto& d : Dielen)
        if (d.Dielenname == name) return &d;
    return nullptr;
}

bool Dielenliste::beinhaltetDiele(const std::string& name) const {
    return std::any_of(Dielen.begin(), Dielen.end(), [&](const auto& d) { return d.Dielenname == name; });
}

bool Dielenliste::changeDielenzustandeinerDiele(const std::string& name, Dielenzustand zustand) {
    Dieleneigenschaften* d = find(name);
    if (!d) {
        Log::warning("changeDielenzustandeinerDiele(" + name + "): keine solche Diele");
        return false;
    }
    d->DielenzustandderDiele = zustand;
    return true;
}

bool Dielenliste::UpdateDiele(const std::string& name) {
    Dieleneigenschaften* d = find(name);
    if (!d) {
        Log::warning("UpdateDielen(" + name + ")");
        return false;
    }
    applyStateView(*d);
    return true;
}

bool Dielenliste::entferneDiele(const std::string& name) {
    auto it = std::find_if(Dielen.begin(), Dielen.end(), [&](const auto& d) { return d.Dielenname == name; });
    if (it == Dielen.end()) return true;
    if (SceneObject* o = it->Gameobjekt_Diele.get()) o->destroy();
    it->Gameobjekt_Diele.reset();
    Dielen.erase(it);
    return true;
}

void Dielenliste::entferneDielen(const std::vector<std::string>& names) {
    if (names.empty()) return;
    // Only the first cell of each name goes, as with entferneDiele.
    std::unordered_set<std::string> pending(names.begin(), names.end());
    std::vector<Dieleneigenschaften> kept;
    kept.reserve(Dielen.size());
    for (auto& d : Dielen) {
        if (pending.erase(d.Dielenname) != 0) {
            if (SceneObject* o = d.Gameobjekt_Diele.get()) o->destroy();
            continue;
        }
        kept.push_back(std::move(d));
    }
    Dielen = std::move(kept);
}

void Dielenliste::splitName(const std::string& name) {
    if (!parseOffsets(name)) {
        Log::warning("splitName(" + name + "): kein Zellenname");
        return;
    }
    Log::warning("ROW: " + std::to_string(offset_row));
    Log::warning("COL: " + std::to_string(offset_col));
}

bool Dielenliste::parseOffsets(const std::string& name) {
    auto pos = Dieleneigenschaften::parseCellName(name);
    if (!pos) return false;
    offset_row = pos->row;
    offset_col = pos->col;
    return true;
}

void Dielenliste::applyStateView(const Dieleneigenschaften& diele) {
    SceneObject* o = diele.Gameobjekt_Diele.get();
    if (!o) return;
    bool laid = false;
    switch (diele.DielenzustandderDiele) {
        case Dielenzustand::unsichtbar: laid = false; break;
        case Dielenzustand::platziert: laid = true; break;
        default: return;  // locked or undefined cells keep whatever they show
    }
    if (SceneObject* body = o->child(0)) body->setActive(laid);
    setMeshOn(o->child(1), true);
    setSpriteOn(o->child(2), !laid);
    setSpriteOn(o->child(3), laid);
}

// The backdrop and the markers follow the cell's size, so on a carpet each
// marker sits on its own piece. The centre takes no taps: no markers there.
void Dielenliste::layEditParts(SceneObject& cell, bool carpet) {
    if (SceneObject* backdrop = cell.child(1))
        backdrop->transform().setLocalScale(
            carpet ? glm::vec3(kCarpetStepX / kLaminateStepX, kCarpetStepZ / kLaminateStepZ, 1.0f) : glm::vec3(1.0f));
    for (std::size_t i = 2; i <= 3; ++i) {
        SceneObject* marker = cell.child(i);
        if (!marker) continue;
        marker->transform().setLocalPosition(carpet ? PlankTemplate::kCarpetMarker : PlankTemplate::kLaminateMarker);
        if (cell.name() == "x_x") setSpriteOn(marker, false);
    }
}

MaterialPtr Dielenliste::materialFor(std::string_view element) const {
    if (element == "1") return __1;
    if (element == "2") return __2;
    if (element == "3") return __3;
    if (element == "4o") return __4o;
    return __4u;
}

std::string Dielenliste::pictureFile(std::string_view element) {
    DataFolder* files = Engine::current().services().files;
    if (!files) return {};
    const auto& s = SettingsProvider::GetInstance();
    std::string name = std::to_string(s.aktX) + "x" + std::to_string(s.aktY) + "_" + s.aktKategorie + "_" +
                       s.aktTitle + "_" + std::string(element) + ".jpg";
    // Category and title come from the catalogue: they may name one file in
    // the material folder, never a path out of it.
    return files->path({"KORVA_Pictures", "Material", name}).value_or(std::string());
}

IMG2Sprite::PendingTexture Dielenliste::startTexture(std::string_view element, std::string& problem) {
    std::string file = pictureFile(element);
    if (file.empty()) {
        problem = "Textur nicht geladen: kein Datenordner oder ungültiger Name für Element " + std::string(element);
        return {};
    }
    // A missing or broken picture keeps the texture the planks already show.
    // The loader itself names a file that does not decode, so only a missing
    // one is reported here: one warning a file either way.
    if (!DataFolder::exists(file)) {
        problem = "Textur fehlt: " + file;
        return {};
    }
    IMG2Sprite* loader = IMG2Sprite::instance();
    if (!loader) {
        problem = "Textur nicht geladen, kein IMG2Sprite in der Szene: " + file;
        return {};
    }
    return loader->LoadTextureAsync(file);
}

TexturePtr Dielenliste::finishTexture(IMG2Sprite::PendingTexture pending, const std::string& problem) {
    if (!problem.empty()) {
        Log::warning(problem);
        return nullptr;
    }
    return pending.take();
}

TexturePtr Dielenliste::loadTexture(std::string_view element) {
    std::string problem;
    IMG2Sprite::PendingTexture pending = startTexture(element, problem);
    return finishTexture(std::move(pending), problem);
}

void Dielenliste::UpdateDielen() {
    for (const auto& d : Dielen) applyStateView(d);
    Scene& scene = Engine::current().scene();
    if (isCarpet(SettingsProvider::GetInstance().aktKategorie))
        layCarpet(scene);
    else
        layLaminate(scene);
    Log::info("UpdateDielen()");
}

void Dielenliste::layLaminate(Scene& scene) {
    // The five pictures decode on worker threads while this thread lays the
    // planks; they reach their materials, and their warnings the log, in
    // element order before the pass ends, as if loaded one by one.
    std::array<IMG2Sprite::PendingTexture, DielenElemente.size()> pending;
    std::array<std::string, DielenElemente.size()> problems;
    for (std::size_t i = 0; i < DielenElemente.size(); ++i)
        if (materialFor(DielenElemente[i])) pending[i] = startTexture(DielenElemente[i], problems[i]);
    for (std::string_view e : DielenElemente) {
        MaterialPtr m = materialFor(e);
        for (SceneObject* quad : scene.findAllWithTag("Textur" + std::string(e))) {
            if (e == "1") quad->transform().setLocalPosition(kQuad1Seam);
            auto* r = quad->getComponent<MeshRenderer>();
            if (r) r->setEnabled(true);
            quad->transform().setLocalScale(glm::vec3(1.0f));
            // Assigning the pointer a quad already holds would still touch
            // the shared count twice, for every quad of the patch.
            if (r && r->material != m) r->material = m;
        }
    }
    for (SceneObject* cell : scene.findAllWithTag("DefaultDiele")) {
        layEditParts(*cell, false);
        if (cell->name() == "x_x" || !parseOffsets(cell->name())) continue;
        cell->transform().setLocalPosition({static_cast<float>(offset_col) * kLaminateStepX, 0.0f,
                                            static_cast<float>(offset_row) * kLaminateStepZ});
    }
    for (SceneObject* frame : scene.findAllWithTag("boundryBox")) {
        SceneObject* cell = frame->parent();
        if (!cell || cell->name() == "x_x" || !parseOffsets(cell->name())) continue;
        frame->transform().setLocalScale(kLaminateFrameScale);
    }
    // A picture that is missing or does not decode takes the covering's first
    // one that did: never a piece of the covering shown before.
    std::array<TexturePtr, DielenElemente.size()> loaded;
    TexturePtr stand_in;
    bilderFehlen = false;
    for (std::size_t i = 0; i < DielenElemente.size(); ++i) {
        if (!materialFor(DielenElemente[i])) continue;
        loaded[i] = finishTexture(std::move(pending[i]), problems[i]);
        if (!loaded[i]) bilderFehlen = true;
        if (loaded[i] && !stand_in) stand_in = loaded[i];
    }
    for (std::size_t i = 0; i < DielenElemente.size(); ++i)
        if (MaterialPtr m = materialFor(DielenElemente[i])) m->mainTexture = loaded[i] ? loaded[i] : stand_in;
    lastMaterial = "Laminat";
}

void Dielenliste::layCarpet(Scene& scene) {
    // One picture covers a whole carpet cell on the enlarged quad "1".
    for (std::string_view e : DielenElemente) {
        if (e == "1" && __1) {
            // The carpet's one picture, or none: never the last covering's.
            __1->mainTexture = loadTexture(e);
            bilderFehlen = !__1->mainTexture;
        }
        for (SceneObject* quad : scene.findAllWithTag("Textur" + std::string(e))) {
            auto* r = quad->getComponent<MeshRenderer>();
            if (e == "1") {
                SceneObject* body = quad->parent();
                SceneObject* cell = body ? body->parent() : nullptr;
                if (cell && cell->name() != "x_x") splitName(cell->name());
                quad->transform().setLocalPosition(glm::vec3(0.0f));
                quad->transform().setLocalScale(kCarpetQuadScale);
            } else if (r) {
                r->setEnabled(false);
            }
            if (r && r->material != __1) r->material = __1;
        }
    }
    for (SceneObject* cell : scene.findAllWithTag("DefaultDiele")) {
        Log::info(cell->name());
        layEditParts(*cell, true);
        if (cell->name() == "x_x" || !parseOffsets(cell->name())) continue;
        cell->transform().setLocalPosition({static_cast<float>(offset_col) * kCarpetStepX, 0.0f,
                                            static_cast<float>(offset_row) * kCarpetStepZ});
    }
    for (SceneObject* frame : scene.findAllWithTag("boundryBox")) {
        SceneObject* cell = frame->parent();
        if (!cell) continue;
        Log::info(cell->name());
        if (cell->name() == "x_x" || !parseOffsets(cell->name())) continue;
        frame->transform().setLocalScale(kCarpetFrameScale);
    }
    lastMaterial = "Teppich";
}

}  // namespace korva
