/*
 * Serves a small catalogue of two categories and three coverings from a local server and runs the
 * app's two start scenes against it. A test may change the stamps in `zeit` before `startServer`
 * builds the catalogue from them. `AppStart` then wires preferences, data folder, HTTP client and
 * scenes to an engine, `start` loads the first scene, and `runUntil` steps on until a condition
 * holds. What was downloaded is read back with `jpegFiles`, whose keys have the form of
 * `expectedFiles`.
 */
#include "StandIn.h"

#include <algorithm>
#include <chrono>

#include "platform/engine/Scene.h"
#include "platform/storage/ImageCodec.h"
#include "platform/ui/Button.h"
#include "scenes/CheckDataScene.h"
#include "scenes/LoadDataScene.h"
#include "shell/SettingsProvider.h"

namespace korva::test {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Equal arguments give an equal recipe, since size and colours are fixed and the seed comes from
// the variant: variant 0 gives seed 7, variant 4 gives seed 11. Pictures that must differ within
// one kind and surface need different variants.
service::PictureSource drawn(service::PictureKind kind, service::Surface surface, int variant, bool png) {
    service::PictureRecipe recipe;
    recipe.look.surface = surface;
    recipe.look.base = {0.6, 0.45, 0.3};
    recipe.look.accent = {0.3, 0.2, 0.1};
    recipe.look.seed = static_cast<std::uint32_t>(variant + 7);
    recipe.kind = kind;
    recipe.variant = variant;
    recipe.width = 24;
    recipe.height = 40;
    recipe.encoding = png ? service::Encoding::Png : service::Encoding::Jpeg;
    return {recipe, {}};
}

// Width is a JSON number and height a string, so a reader has to take both forms. The two values
// return in the "1286x194_" prefix of `expectedFiles`, so change them together.
json covering(const std::string& name, const std::string& category, const std::string& slug, json textur) {
    return {{"bodenbelag_id", 1},
            {"bodenbelag_name", name},
            {"bodenbelag_title", name},
            {"bodenbelag_description", "Prüfbelag"},
            {"bodenbelag_category", category},
            {"bodenbelag_size_width", 1286},
            {"bodenbelag_size_height", "194"},
            {"bodenbelag_detail_img_url", "/bilder/" + slug + ".jpg"},
            {"bodenbelag_textur", std::move(textur)}};
}

}  // namespace

// `build` looks stamps up with `at`, which throws for a missing key, so each name must have an
// entry from the start.
SmallCatalogue::SmallCatalogue() {
    for (const auto& n : names()) zeit[n] = 1000;
}

std::vector<std::string> SmallCatalogue::names() const {
    return {"Laminat", "Teppich", "Eiche Eins", "Buche Fünf", "Velours Grau"};
}

std::unique_ptr<service::Catalogue> SmallCatalogue::build() const {
    // The stamps go out in both forms as well: Laminat and Buche Fünf send "1000" as a string, the
    // others 1000 as a number.
    json categories = json::array({
        {{"id", "1"}, {"category", "Laminat"}, {"title", "Laminat"}, {"imgurl", "/bilder/laminat.png"},
         {"zeit", std::to_string(zeit.at("Laminat"))}},
        {{"id", "19"}, {"category", "Teppich"}, {"title", "Teppich"}, {"imgurl", "/bilder/teppich.jpg"},
         {"zeit", zeit.at("Teppich")}},
    });
    json eins = covering("Eiche Eins", "1", "eiche", "1");
    eins["bodenbelag_textur_1"] = "/bilder/eiche_1.jpg";
    // Here "0" goes with five pictures, the fourth split into top and bottom, while the coverings
    // with "1" have a single one.
    json fuenf = covering("Buche Fünf", "1", "buche", "0");
    for (const char* e : {"1", "2", "3"}) fuenf[std::string("bodenbelag_textur_") + e] = std::string("/bilder/buche_") + e + ".jpg";
    fuenf["bodenbelag_textur_4_top"] = "/bilder/buche_4o.jpg";
    fuenf["bodenbelag_textur_4_bottom"] = "/bilder/buche_4u.png";
    json velours = covering("Velours Grau", "19", "velours", "1");
    velours["bodenbelag_textur_1"] = "/bilder/velours_1.jpg";
    eins["zeit"] = zeit.at("Eiche Eins");
    fuenf["zeit"] = std::to_string(zeit.at("Buche Fünf"));
    velours["zeit"] = zeit.at("Velours Grau");
    json coverings = json::array({eins, fuenf, velours});

    using service::PictureKind;
    using service::Surface;
    std::map<std::string, service::PictureSource> pictures = {
        {"/bilder/laminat.png", drawn(PictureKind::Photo, Surface::Wood, 1, true)},
        {"/bilder/teppich.jpg", drawn(PictureKind::Photo, Surface::Carpet, 2, false)},
        {"/bilder/eiche.jpg", drawn(PictureKind::Photo, Surface::Wood, 3, false)},
        {"/bilder/eiche_1.jpg", drawn(PictureKind::PlankTexture, Surface::Wood, 0, false)},
        {"/bilder/buche.jpg", drawn(PictureKind::Photo, Surface::Wood, 4, false)},
        {"/bilder/velours.jpg", drawn(PictureKind::Photo, Surface::Carpet, 5, false)},
        {"/bilder/velours_1.jpg", drawn(PictureKind::CarpetTexture, Surface::Carpet, 0, false)},
    };
    // Counts on through the loop, so the four JPEGs get variants 0 to 3 and the PNG below gets 4:
    // five different pictures for one covering.
    int variant = 0;
    for (const char* p : {"/bilder/buche_1.jpg", "/bilder/buche_2.jpg", "/bilder/buche_3.jpg", "/bilder/buche_4o.jpg"})
        pictures[p] = drawn(PictureKind::PlankTexture, Surface::Wood, variant++, false);
    pictures["/bilder/buche_4u.png"] = drawn(PictureKind::PlankTexture, Surface::Wood, variant, true);

    // The catalogue's own stamp follows the entries: with all at 1000 it is 1000, and raising a
    // single one to 2000 makes it 2000. It never falls below 0.
    std::int32_t newest = 0;
    for (const auto& [name, z] : zeit) newest = std::max(newest, z);
    return std::make_unique<service::Catalogue>(categories, coverings, pictures, newest);
}

// Five preview pictures and seven textures, one for each picture in `build`. Texture names join
// size, category id, covering name and picture number, with 4_top as "4o" and 4_bottom as "4u".
// The two pictures served as PNG are expected under .jpg names too.
std::vector<std::string> SmallCatalogue::expectedFiles() {
    const std::string t = "Material/1286x194_";
    return {"Laminat.jpg",        "Teppich.jpg",        "Eiche Eins.jpg",      "Buche Fünf.jpg",
            "Velours Grau.jpg",   t + "1_Eiche Eins_1.jpg", t + "1_Buche Fünf_1.jpg", t + "1_Buche Fünf_2.jpg",
            t + "1_Buche Fünf_3.jpg", t + "1_Buche Fünf_4o.jpg", t + "1_Buche Fünf_4u.jpg",
            t + "19_Velours Grau_1.jpg"};
}

// The catalogue is built once here, so later changes to `zeit` do not reach a running server.
// Returns null if the server cannot start; callers must check.
std::unique_ptr<service::Server> startServer(const SmallCatalogue& catalogue) {
    service::ServerOptions options;
    options.logSink = [](const std::string&) {};
    // "slow" answers stay slow but short, so fifty runs fit in seconds.
    options.slowPieces = 3;
    options.slowPause = std::chrono::milliseconds(30);
    auto server = std::make_unique<service::Server>(catalogue.build(), options);
    if (!server->start(0)) return nullptr;
    return server;
}

AppStart::AppStart(const fs::path& data, const std::string& baseUrl)
    : data_(data), settings_(Settings::fromJsonText(R"({"catalogueBaseUrl": ")" + baseUrl + R"("})")) {
    fs::create_directories(data_);
    // `SettingsProvider` keeps state outside this object, so it is cleared here and again in the
    // destructor, lest one start see what another left.
    SettingsProvider::resetForTests();
    prefs_ = Preferences::open((data_ / "preferences.sqlite").string());
    files_ = std::make_unique<DataFolder>(data_.string());
    // A hanging answer gives up quickly: the app sets no time-out of its
    // own, so without this a "hang" fault would hold the run for 30 s.
    HttpClient::Options http;
    http.connectTimeoutMs = 1000;
    http.stallTimeoutMs = 600;
    http_ = std::make_unique<HttpClient>(http);
    engine_ = std::make_unique<Engine>(ClockMode::Virtual);
    // The engine gets plain pointers to members of this object, which must therefore outlive its
    // use of them.
    Services& s = engine_->services();
    s.prefs = prefs_.get();
    s.files = files_.get();
    s.http = http_.get();
    // As the app does: the person's answers to the permission questions are
    // kept with the other preferences.
    device_.rememberAnswersIn(prefs_.get());
    s.device = &device_;
    s.settings = &settings_;
    engine_->setInput(&input_);
    engine_->addSystem(&input_);
    engine_->addSystem(http_.get());
    engine_->addSystem(&ui_);
    engine_->registerScene(CheckDataScene::kName, CheckDataScene::build);
    engine_->registerScene(LoadDataScene::kName, LoadDataScene::build);
    // One bare object takes the place of the home scene, so a change to that name works without
    // building the real one.
    engine_->registerScene("03_Home", [](Scene& scene) { scene.create("Home"); });
}

AppStart::~AppStart() {
    engine_.reset();  // the scenes' routines hold requests of the client
    http_.reset();
    SettingsProvider::resetForTests();
}

void AppStart::start() {
    engine_->loadScene(CheckDataScene::kName);
    engine_->step();
}

// The limit runs on the wall clock, not the engine's virtual one, because the server's answers
// take real time. The condition is tested before each step, so one that already holds returns true
// without stepping.
bool AppStart::runUntil(const std::function<bool()>& holds, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > until) return false;
        engine_->step();
    }
    return true;
}

// A missing panel counts as not shown, as does one whose parent is inactive.
bool AppStart::panelShown() {
    SceneObject* panel = engine_->scene().find("CheckbockLoadNewData");
    return panel && panel->activeInHierarchy();
}

bool AppStart::press(const std::string& handler) {
    Button* button = UiSystem::findButtonWithHandler(engine_->scene(), handler);
    return button && button->press();
}

// Maps each .jpg path, relative to the folder, to whether the file can be read and decoded; a
// half-written picture shows as false. Temporary files are left out, and a missing folder gives an
// empty map.
std::map<std::string, bool> jpegFiles(const fs::path& folder) {
    std::map<std::string, bool> out;
    std::error_code ec;
    if (!fs::exists(folder, ec)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        if (!entry.is_regular_file()) continue;
        std::string name = entry.path().filename().string();
        if (DataFolder::isTemporaryName(name) || entry.path().extension() != ".jpg") continue;
        auto bytes = DataFolder::readFile(entry.path().string());
        bool whole = bytes && decodeImageQuiet(*bytes).image.has_value();
        out[fs::relative(entry.path(), folder).string()] = whole;
    }
    return out;
}

}  // namespace korva::test
