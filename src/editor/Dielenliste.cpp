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

void Dielenliste::rebuildIndex() {
    index_.clear();
    index_.reserve(Dielen.size());
    // The first cell of a name wins, as the scan did.
    for (std::size_t i = 0; i < Dielen.size(); ++i) index_.emplace(Dielen[i].Dielenname, i);
    indexedSize_ = Dielen.size();
    indexedData_ = Dielen.data();
}

void Dielenliste::ensureIndex() {
    if (indexedSize_ != Dielen.size() || indexedData_ != Dielen.data()) rebuildIndex();
}

std::optional<std::size_t> Dielenliste::indexOf(const std::string& name) {
    ensureIndex();
    auto it = index_.find(name);
    if (it == index_.end()) return std::nullopt;
    if (it->second >= Dielen.size() || Dielen[it->second].Dielenname != name) {
        rebuildIndex();
        it = index_.find(name);
        if (it == index_.end()) return std::nullopt;
    }
    return it->second;
}

Dieleneigenschaften* Dielenliste::find(const std::string& name) {
    auto at = indexOf(name);
    return at ? &Dielen[*at] : nullptr;
}

void Dielenliste::recount() {
    laid_ = static_cast<std::size_t>(
        std::count_if(Dielen.begin(), Dielen.end(), [](const auto& d) { return isLaid(d.DielenzustandderDiele); }));
    countedSize_ = Dielen.size();
    countedData_ = Dielen.data();
}

void Dielenliste::countEdited(bool wasValid, std::ptrdiff_t delta) {
    if (!wasValid) {
        countedSize_ = static_cast<std::size_t>(-1);
        return;
    }
    laid_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(laid_) + delta);
    countedSize_ = Dielen.size();
    countedData_ = Dielen.data();
}

std::size_t Dielenliste::verlegt() {
    if (!countValid()) recount();
    return laid_;
}

void Dielenliste::setzeZustand(Dieleneigenschaften& diele, Dielenzustand zustand) {
    if (countValid())
        laid_ = laid_ + (isLaid(zustand) ? 1 : 0) - (isLaid(diele.DielenzustandderDiele) ? 1 : 0);
    diele.DielenzustandderDiele = zustand;
}

Dieleneigenschaften& Dielenliste::append(const std::string& name, Dielenzustand zustand) {
    ensureIndex();
    const bool counted = countValid();
    Dielen.emplace_back(name, zustand);
    countEdited(counted, isLaid(zustand) ? 1 : 0);
    index_.emplace(name, Dielen.size() - 1);
    indexedSize_ = Dielen.size();
    indexedData_ = Dielen.data();
    return Dielen.back();
}

void Dielenliste::eraseAt(std::size_t at) {
    ensureIndex();
    if (at >= Dielen.size()) return;
    // The index holds each name's first cell, so only the cells after `at`
    // need a look: a cell of the removed name before it would already be the
    // one indexed, and one after it becomes the first of its name.
    if (auto it = index_.find(Dielen[at].Dielenname); it != index_.end() && it->second == at) index_.erase(it);
    const bool counted = countValid();
    const bool wasLaid = isLaid(Dielen[at].DielenzustandderDiele);
    Dielen.erase(Dielen.begin() + static_cast<std::ptrdiff_t>(at));
    countEdited(counted, wasLaid ? -1 : 0);
    for (std::size_t i = at; i < Dielen.size(); ++i) {
        auto [it, added] = index_.try_emplace(Dielen[i].Dielenname, i);
        // The first cell of its name moved down by one; later ones of the
        // same name keep pointing at it.
        if (!added && it->second == i + 1) it->second = i;
    }
    indexedSize_ = Dielen.size();
    indexedData_ = Dielen.data();
}

void Dielenliste::insertAt(std::size_t at, Dieleneigenschaften cell) {
    ensureIndex();
    at = std::min(at, Dielen.size());
    const bool counted = countValid();
    const bool laid = isLaid(cell.DielenzustandderDiele);
    Dielen.insert(Dielen.begin() + static_cast<std::ptrdiff_t>(at), std::move(cell));
    countEdited(counted, laid ? 1 : 0);
    for (std::size_t i = at; i < Dielen.size(); ++i) {
        auto [it, added] = index_.emplace(Dielen[i].Dielenname, i);
        // The new cell, or one that moved up by one; a later second cell of
        // a name keeps pointing at the first.
        if (!added && ((i == at && it->second >= at) || it->second + 1 == i)) it->second = i;
    }
    indexedSize_ = Dielen.size();
    indexedData_ = Dielen.data();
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
    setzeZustand(*d, zustand);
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
    const bool counted = countValid();
    const bool wasLaid = isLaid(it->DielenzustandderDiele);
    Dielen.erase(it);
    countEdited(counted, wasLaid ? -1 : 0);
    return true;
}

void Dielenliste::entferneDielen(const std::vector<std::string>& names) {
    if (names.empty()) return;
    // Only the first cell of each name goes, as with entferneDiele.
    std::unordered_set<std::string> pending(names.begin(), names.end());
    std::vector<Dieleneigenschaften> kept;
    kept.reserve(Dielen.size());
    const bool counted = countValid();
    std::ptrdiff_t removedLaid = 0;
    for (auto& d : Dielen) {
        if (pending.erase(d.Dielenname) != 0) {
            if (SceneObject* o = d.Gameobjekt_Diele.get()) o->destroy();
            if (isLaid(d.DielenzustandderDiele)) ++removedLaid;
            continue;
        }
        kept.push_back(std::move(d));
    }
    Dielen = std::move(kept);
    countEdited(counted, -removedLaid);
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

// The body sits half a cell back from the cell's middle, so the planks of
// either layout are centred on it; the backdrop and the markers follow the
// cell's size, so on a carpet each marker sits on its own piece. The centre
// takes no taps: no markers there.
void Dielenliste::layEditParts(SceneObject& cell, bool carpet) {
    if (SceneObject* body = cell.child(0))
        body->transform().setLocalPosition(carpet ? PlankTemplate::kCarpetBody : PlankTemplate::kLaminateBody);
    if (SceneObject* backdrop = cell.child(1))
        backdrop->transform().setLocalScale(
            carpet ? glm::vec3(kCarpetStepX / kLaminateStepX, kCarpetStepZ / kLaminateStepZ, 1.0f) : glm::vec3(1.0f));
    for (std::size_t i = 2; i <= 3; ++i) {
        SceneObject* marker = cell.child(i);
        if (!marker) continue;
        marker->transform().setLocalPosition(PlankTemplate::kMarker);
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

Dielenliste::Laden Dielenliste::startTexture(std::string_view element) {
    Laden laden;
    laden.file = pictureFile(element);
    if (laden.file.empty()) {
        laden.problem = "Textur nicht geladen: kein Datenordner oder ungültiger Name für Element " + std::string(element);
        return laden;
    }
    // A missing or broken picture gives none. The loader itself names a
    // file that does not decode, so only a missing one is reported here: one
    // warning a file either way.
    std::error_code error;
    laden.modified = std::filesystem::last_write_time(laden.file, error);
    if (!error) laden.size = std::filesystem::file_size(laden.file, error);
    if (error) {
        laden.problem = "Textur fehlt: " + laden.file;
        return laden;
    }
    if (auto it = textureCache_.find(laden.file);
        it != textureCache_.end() && it->second.modified == laden.modified && it->second.size == laden.size) {
        laden.cached = it->second.texture;
        return laden;
    }
    IMG2Sprite* loader = IMG2Sprite::instance();
    if (!loader) {
        laden.problem = "Textur nicht geladen, kein IMG2Sprite in der Szene: " + laden.file;
        return laden;
    }
    ++decodesStarted_;
    laden.pending = loader->LoadTextureAsync(laden.file);
    return laden;
}

TexturePtr Dielenliste::finishTexture(Laden& laden) {
    if (!laden.problem.empty()) {
        Log::warning(laden.problem);
        return nullptr;
    }
    if (laden.cached) return laden.cached;
    TexturePtr texture = laden.pending.take();
    // A picture that did not decode is tried again next time: it may be
    // being written.
    if (texture) textureCache_[laden.file] = {laden.modified, laden.size, texture};
    return texture;
}

TexturePtr Dielenliste::loadTexture(std::string_view element) {
    Laden laden = startTexture(element);
    TexturePtr texture = finishTexture(laden);
    keepOnlyCached({laden.file});
    return texture;
}

void Dielenliste::keepOnlyCached(const std::vector<std::string>& files) {
    std::erase_if(textureCache_, [&](const auto& entry) {
        return std::find(files.begin(), files.end(), entry.first) == files.end();
    });
}

void Dielenliste::UpdateDielen() {
    recount();  // a walk over every cell anyway
    for (const auto& d : Dielen) applyStateView(d);
    Scene& scene = Engine::current().scene();
    if (isCarpet(SettingsProvider::GetInstance().aktKategorie))
        layCarpet(scene);
    else
        layLaminate(scene);
    Log::info("UpdateDielen()");
}

bool Dielenliste::picturesAsLaid() {
    const bool carpet = laidCarpet_.value_or(false);
    for (std::string_view e : DielenElemente) {
        if (carpet && e != "1") break;
        if (!materialFor(e)) continue;
        std::string file = pictureFile(e);
        auto it = textureCache_.find(file);
        if (file.empty() || it == textureCache_.end()) return false;
        std::error_code error;
        auto modified = std::filesystem::last_write_time(file, error);
        if (error || modified != it->second.modified) return false;
        auto size = std::filesystem::file_size(file, error);
        if (error || size != it->second.size) return false;
    }
    return true;
}

// One cell as the full pass lays it: its quads (while its body shows), its
// place, its frame and its edit parts.
void Dielenliste::layCell(SceneObject& cell, bool carpet) {
    const bool centre = cell.name() == "x_x";
    SceneObject* body = cell.child(0);
    if (body && body->activeInHierarchy()) {
        for (std::size_t i = 0; i < body->childCount(); ++i) {
            SceneObject* quad = body->child(i);
            if (!quad || !quad->activeInHierarchy() || quad->tag().rfind("Textur", 0) != 0) continue;
            const std::string_view e = std::string_view(quad->tag()).substr(6);
            auto* r = quad->getComponent<MeshRenderer>();
            if (carpet) {
                if (e == "1") {
                    if (!centre) splitName(cell.name());
                    quad->transform().setLocalPosition(glm::vec3(0.0f));
                    quad->transform().setLocalScale(kCarpetQuadScale);
                } else if (r) {
                    r->setEnabled(false);
                }
                if (r && r->material != __1) r->material = __1;
            } else {
                MaterialPtr m = materialFor(e);
                if (e == "1") quad->transform().setLocalPosition(kQuad1Seam);
                if (r) r->setEnabled(true);
                quad->transform().setLocalScale(glm::vec3(1.0f));
                if (r && r->material != m) r->material = m;
            }
        }
    }
    layEditParts(cell, carpet);
    if (carpet) Log::info(cell.name());
    if (centre || !parseOffsets(cell.name())) return;
    cell.transform().setLocalPosition(carpet ? glm::vec3{static_cast<float>(offset_col) * kCarpetStepX, 0.0f,
                                                         static_cast<float>(offset_row) * kCarpetStepZ}
                                             : glm::vec3{static_cast<float>(offset_col) * kLaminateStepX, 0.0f,
                                                         static_cast<float>(offset_row) * kLaminateStepZ});
    if (SceneObject* frame = cell.child(4); frame && frame->activeInHierarchy() && frame->tag() == "boundryBox") {
        if (carpet) Log::info(cell.name());
        frame->transform().setLocalScale(carpet ? kCarpetFrameScale : kLaminateFrameScale);
    }
}

void Dielenliste::UpdateDielen(const std::vector<std::string>& changed) {
    const bool carpet = isCarpet(SettingsProvider::GetInstance().aktKategorie);
    if (!laidCarpet_ || *laidCarpet_ != carpet || !picturesAsLaid()) {
        UpdateDielen();
        return;
    }
    for (const std::string& name : changed) {
        Dieleneigenschaften* d = find(name);
        if (!d) continue;  // taken away
        applyStateView(*d);
        if (SceneObject* o = d->Gameobjekt_Diele.get(); o && o->activeInHierarchy()) layCell(*o, carpet);
    }
    Log::info("UpdateDielen()");
}

void Dielenliste::layLaminate(Scene& scene) {
    // The five pictures decode on worker threads while this thread lays the
    // planks; they reach their materials, and their warnings the log, in
    // element order before the pass ends, as if loaded one by one.
    std::array<Laden, DielenElemente.size()> pending;
    for (std::size_t i = 0; i < DielenElemente.size(); ++i)
        if (materialFor(DielenElemente[i])) pending[i] = startTexture(DielenElemente[i]);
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
    TexturePtr standIn;
    bilderFehlen = false;
    for (std::size_t i = 0; i < DielenElemente.size(); ++i) {
        if (!materialFor(DielenElemente[i])) continue;
        loaded[i] = finishTexture(pending[i]);
        if (!loaded[i]) bilderFehlen = true;
        if (loaded[i] && !standIn) standIn = loaded[i];
    }
    std::vector<std::string> asked;
    for (std::size_t i = 0; i < DielenElemente.size(); ++i) {
        if (MaterialPtr m = materialFor(DielenElemente[i])) m->mainTexture = loaded[i] ? loaded[i] : standIn;
        asked.push_back(pending[i].file);
    }
    keepOnlyCached(asked);
    lastMaterial = "Laminat";
    laidCarpet_ = false;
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
    laidCarpet_ = true;
}

}  // namespace korva
