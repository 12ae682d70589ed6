#include "Initialisation.h"

#include <algorithm>

#include "CatalogueClient.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/json/JsonValue.h"
#include "platform/net/HttpClient.h"
#include "platform/settings/Settings.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/Text.h"

namespace korva {
namespace {

// The dots grow into the ellipsis; no padding blanks, which a centred line
// shows as a gap after the words.
constexpr const char* kLoadingTexts[] = {
    "Daten werden geladen",
    "Daten werden geladen .",
    "Daten werden geladen ..",
    "Daten werden geladen …",
};

std::string failureText(const HttpRequest& request) {
    if (!request.error().empty()) return request.error();
    return "Status " + std::to_string(request.status());
}

}  // namespace

Initialisation::Initialisation() = default;
Initialisation::~Initialisation() = default;

void Initialisation::Start() {
    Services& services = engine().services();
    if (!services.http || !services.files || !services.prefs) {
        Log::error("Initialisation: Netz, Datenordner oder Einstellungsspeicher fehlt");
        engine().loadScene(kHomeScene);
        return;
    }
    std::string address = services.settings ? CatalogueClient::serviceUrl(*services.settings) : std::string();
    client_ = std::make_unique<CatalogueClient>(*services.http, address);
    store_.emplace(*services.files);
    if (urlKategorie.empty()) urlKategorie = address;
    startRoutine(opening());
}

Routine Initialisation::opening() {
    path = store_->pictureFolder();
    auto probe = client_->probe(urlKategorie);
    co_await probe->wait();
    startRoutine(MakeCall("request", "kategorie"));
    startRoutine(PointToPoint());
}

Routine Initialisation::MakeCall(std::string name, std::string value) {
    auto request = client_->formRequest(name, value);
    co_await request->wait();
    bool categoryList = count1 == 0;
    AnzahlDatensätze(*request);
    if (categoryList) {
        count1 = 1;
        request1 = request;
        startRoutine(MakeCall("request", "bodenbelag"));
        co_return;
    }
    request2 = request;
    startRoutine(Processjson(request1, "kategorie"));
    Preferences& prefs = *engine().services().prefs;
    prefs.writeBatch({PrefWrite::setString(CatalogueStore::kCategoryListText, request1->body()),
                      PrefWrite::setString(CatalogueStore::kCoveringListText, request2->body())});
}

float Initialisation::AnzahlDatensätze(const HttpRequest& request) {
    LängeGes += static_cast<float>(CatalogueClient::listOf(request).size());
    return LängeGes;
}

Routine Initialisation::Processjson(std::shared_ptr<HttpRequest> request, std::string value) {
    store_->ensurePictureFolder();
    store_->ensureMaterialFolder();
    JsonValue list = CatalogueClient::listOf(*request);
    if (!list.isArray()) {
        ++failedLists_;
        Log::warning("Liste " + value + " nicht geladen: " + failureText(*request));
    }
    // Two empty lists leave nothing to divide by; one step then fills the bar.
    progressSchritt = LängeGes > 0 ? 100.0f / LängeGes : 100.0f;
    const std::size_t length = list.size();

    if (value == "kategorie") {
        co_await categoryPass(list, length);
        startRoutine(Processjson(request2, "bodenbelag"));
        co_return;
    }
    co_await coveringPass(list, length);
    finishLoad();
}

Routine Initialisation::categoryPass(JsonValue list, std::size_t length) {
    // The pass takes one step more than it has entries: the bar's step count
    // is part of how the load has always looked.
    for (std::size_t i = 0;; ++i) {
        advance(LoadStep::Pass::Kategorie, i);
        if (i >= length) break;
        CategoryEntry entry = CategoryEntry::read(list.at(i));
        auto picture = store_->picturePath(entry.title);
        if (!picture) continue;
        EntryOutcome outcome;
        if (!DataFolder::exists(*picture)) {
            mark(CatalogueStore::kCategoryFetchedPrefix, i);
            co_await fetchCategory(entry, *picture, outcome);
        } else if (letzteAktualisierung() < entry.zeit) {
            mark(CatalogueStore::kCategoryRefetchedPrefix, i);
            co_await fetchCategory(entry, *picture, outcome);
        } else {
            co_await EndOfFrame{};
        }
        if (outcome.failed) ++failedEntries_;
    }
}

Routine Initialisation::fetchCategory(CategoryEntry entry, std::string picture, EntryOutcome& outcome) {
    co_await waitIfOffline();
    co_await fetch(entry.imgurl, picture, true, outcome);
    co_await EndOfFrame{};
}

Routine Initialisation::coveringPass(JsonValue list, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        advance(LoadStep::Pass::Bodenbelag, i);
        CoveringEntry entry = CoveringEntry::read(list.at(i));
        auto picture = store_->picturePath(entry.title);
        if (!picture) continue;
        EntryOutcome outcome;
        if (!DataFolder::exists(*picture)) {
            mark(CatalogueStore::kCoveringFetchedPrefix, i);
            co_await fetchCovering(entry, *picture, false, outcome);
        } else if (letzteAktualisierung() < entry.zeit) {
            mark(CatalogueStore::kCoveringFetchedPrefix, i);
            co_await fetchCovering(entry, *picture, true, outcome);
        }
        if (outcome.failed) ++failedEntries_;
    }
}

// Both the first fetch and the fetch after a change store every texture
// under its own element: top into "_4o", bottom into "_4u".
Routine Initialisation::fetchCovering(CoveringEntry entry, std::string picture, bool again, EntryOutcome& outcome) {
    co_await waitIfOffline();
    co_await fetch(entry.detailUrl, picture, false, outcome);
    co_await EndOfFrame{};
    for (const TextureDownload& texture : entry.textureDownloads()) {
        auto file = store_->texturePath(entry.width, entry.height, entry.category, entry.title, texture.element);
        if (!file) continue;
        co_await fetch(texture.url, *file, false, outcome);
        co_await EndOfFrame{};
    }
    bool extraFrame = again ? entry.oneTexture : (!entry.oneTexture && !entry.textur4Bottom);
    if (extraFrame) co_await EndOfFrame{};
}

Routine Initialisation::fetch(std::string url, std::string file, bool show, EntryOutcome& outcome) {
    auto request = client_->download(url);
    if (!request) {
        outcome.failed = true;
        co_return;
    }
    co_await request->wait();
    if (!request->ok()) {
        Log::warning("Download fehlgeschlagen (" + failureText(*request) + "): " + url);
        outcome.failed = true;
        co_return;
    }
    DecodedImage picture;
    PictureStore stored = CatalogueStore::storePicture(file, request->bytes(), show ? &picture : nullptr);
    if (stored != PictureStore::Stored) {
        Log::warning(std::string("Bild nicht gespeichert (") + CatalogueStore::storeText(stored) + "): " + url);
        outcome.failed = true;
        co_return;
    }
    if (show) showPicture(picture);
}

Routine Initialisation::waitIfOffline() {
    if (!networkReachable()) co_await NextFrame{};
}

void Initialisation::advance(LoadStep::Pass pass, std::size_t index) {
    progress += progressSchritt;
    startRoutine(LoadingPictures(progress));
    if (onStep) onStep(LoadStep{pass, index, progress});
}

void Initialisation::finishLoad() {
    Preferences& prefs = *engine().services().prefs;
    if (failedEntries_ == 0 && failedLists_ == 0) {
        std::int32_t loaded = prefs.getInt(CatalogueStore::kNeueAktualisierung);
        prefs.setInt(CatalogueStore::kLetzteAktualisierung, loaded);
        Log::info("LetzteAktualisierung: " + std::to_string(loaded));
    } else {
        std::string text = "Katalog unvollständig geladen: " + std::to_string(failedEntries_) + " Einträge fehlgeschlagen";
        if (failedLists_ > 0) text += ", " + std::to_string(failedLists_) + " Listen nicht geladen";
        text += "; LetzteAktualisierung bleibt " + std::to_string(letzteAktualisierung());
        Log::warning(text);
    }
    // The switch comes before the bar routines' next frame: show the end now.
    setBar(progress / 100.0f);
    startRoutine(LoadingPictures(progress));
    finished_ = true;
    engine().loadScene(kHomeScene);
}

Routine Initialisation::LoadingPictures(float target) {
    float x = progressAlt;
    while (x < 100.0f && x < target) {
        setBar(x / 100.0f);
        co_await NextFrame{};
        x += progressSchritt;
    }
    setBar(target / 100.0f);
    progressAlt = target;
}

Routine Initialisation::PointToPoint() {
    for (const char* text : kLoadingTexts) {
        setLoadingText(text);
        co_await Seconds{1.0};
    }
    startRoutine(PointToPoint());
    co_await NextFrame{};
}

// Several bar routines run at once, each from where it found the bar; the
// bar only ever grows, so they never make it flicker back.
void Initialisation::setBar(float fraction) {
    SceneObject* bar = ScalePoint.get();
    if (!bar) return;
    float shown = std::clamp(fraction, 0.0f, 1.0f);
    glm::vec3 scale = bar->transform().localScale();
    if (shown <= scale.x && scale.y == 1.0f && scale.z == 1.0f) return;
    bar->transform().setLocalScale({std::max(shown, scale.x), 1.0f, 1.0f});
}

void Initialisation::setLoadingText(const std::string& text) {
    SceneObject* object = LoadingText.get();
    if (!object) return;
    if (auto* label = object->getComponent<Text>()) label->setText(text);
}

void Initialisation::showPicture(const DecodedImage& picture) {
    auto* renderer = object().getComponent<MeshRenderer>();
    if (!renderer || !renderer->material) return;
    auto texture = std::make_shared<Texture>();
    texture->setPixelsTopDown(picture.width, picture.height, picture.rgba.data());
    renderer->material->mainTexture = std::move(texture);
}

bool Initialisation::networkReachable() const {
    Device* device = engine().services().device;
    return !device || device->reachability() != Reachability::NotReachable;
}

std::int32_t Initialisation::letzteAktualisierung() const {
    return engine().services().prefs->getInt(CatalogueStore::kLetzteAktualisierung);
}

void Initialisation::mark(const char* prefix, std::size_t index) {
    engine().services().prefs->setInt(prefix + std::to_string(index), 1);
}

}  // namespace korva
