#include "EditorScene.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "ArHilfe.h"
#include "editor/Bodenverlegung.h"
#include "editor/DielenCollider.h"
#include "editor/FlaechenZug.h"
#include "editor/PlankTemplate.h"
#include "editor/SceneController_04.h"
#include "favourites/FavoriteButton.h"
#include "platform/IMG2Sprite.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/Material.h"
#include "platform/gfx/Mesh.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/ui/Assets.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "scenes/Style.h"

namespace korva {
namespace {

using style::Box;

struct Extension {
    std::string key;
    EditorSceneExtension run;
};

std::vector<Extension>& extensions() {
    static std::vector<Extension> list;
    return list;
}

// The centre plank lies centred on the plane's origin.
constexpr glm::vec3 kPatchCentre{0.0f, 0.0f, 0.0f};
constexpr float kCameraHeight = 1.4f;
constexpr float kCameraPitch = 38.0f;  // degrees below the horizon

constexpr float kToolbarHeight = 300.0f;
constexpr float kToolSize = 150.0f;     // above the 144 of a 48 dp target
constexpr float kCaptionHeight = 64.0f;
// The editing row: the tick and the undo control centred on one height, the
// tick's word under its edge; the undo's word stands on the same line.
constexpr float kEditRowY = 200.0f;
constexpr float kTickSize = 220.0f;
constexpr float kTickCaptionDrop = 50.0f;
constexpr float kColumnWidth = 170.0f;
constexpr float kColumnSlot = 210.0f;
constexpr glm::vec4 kBarColour{1.0f, 1.0f, 1.0f, 0.92f};
constexpr float kFavouriteLift = 500.0f - 200.0f - 40.0f;

SpritePtr assetSprite(Scene& scene, const std::string& name) {
    Assets* assets = scene.engine().services().assets;
    return assets ? assets->sprite(name) : nullptr;
}

Box slot(glm::vec2 anchor, glm::vec2 offset) { return Box::at(anchor, {kToolSize, kToolSize}, offset); }

// A control of the toolbar or the side column: the object's own image is its
// icon (the lock swaps it), its first child the caption below the icon.
SceneObject* makeTool(SceneObject* parent, const std::string& name, const std::string& caption, SpritePtr icon,
                      const std::string& handler, std::function<void()> onClick, const Box& box) {
    SceneObject* o = parent->scene().create(name, parent);
    style::place(*o, box);
    auto* image = o->addComponent<Image>();
    image->sprite = std::move(icon);
    image->preserveAspect = true;
    image->color = image->sprite ? style::kText : glm::vec4{0.0f};
    // The caption is part of the control: a person taps the word as often as
    // the picture. Its box reaches up to the icon, so no gap between them
    // lets a tap through to the floor; the text stays where it was.
    Box captionBox = Box::at({0.5f, 0.0f}, {210.0f, kCaptionHeight + 12.0f}, {0.0f, -kCaptionHeight / 2 - 6.0f});
    style::makeLabel(o, name + " Text", caption, captionBox, style::kFontSmall, TextAnchor::MiddleCenter, style::kText)
        ->raycastTarget = true;
    auto* button = o->addComponent<Button>();
    button->targetGraphic = image;
    if (onClick) button->onClick.addListener(handler, std::move(onClick));
    return o;
}

SceneObject* buildCamera(Scene& scene) {
    SceneObject* o = scene.create("Main Camera");
    o->setTag("MainCamera");
    auto* camera = o->addComponent<Camera>();
    camera->fieldOfView = 60.0f;
    camera->backgroundColor = {0.80f, 0.79f, 0.77f, 1.0f};
    // Standing behind the patch and looking down at its centre, as a user
    // holding the phone at chest height would.
    const float back = kCameraHeight / std::tan(glm::radians(kCameraPitch));
    o->transform().setLocalPosition(kPatchCentre + glm::vec3{0.0f, kCameraHeight, -back});
    o->transform().setLocalRotation(glm::angleAxis(glm::radians(kCameraPitch), glm::vec3{1.0f, 0.0f, 0.0f}));
    return o;
}

// The finder's first child stands for the tracked surface, its child is the
// ring the controller shows while no patch is placed.
SceneObject* buildPlaneFinder(Scene& scene, SceneObject*& indicator) {
    SceneObject* finder = scene.create("PlaneFinder");
    SceneObject* surface = scene.create("Plane Indicator", finder);
    surface->transform().setLocalPosition(kPatchCentre + glm::vec3{0.0f, 0.012f, 0.0f});
    indicator = scene.create("Indikator", surface);
    auto* ring = indicator->addComponent<MeshRenderer>();
    ring->mesh = Mesh::ring(0.22f, 0.28f);
    ring->material = Material::create("Indikator", style::kAccent, Shading::UnlitTransparent);
    return finder;
}

SceneObject* buildCanvas(Scene& scene) {
    SceneObject* canvas = scene.create("Canvas");
    RectTransform::of(*canvas);
    canvas->addComponent<Canvas>();
    return canvas;
}

void buildToolbar(SceneObject* controls, SceneController_04* c, Bodenverlegung* floor, EditorSceneParts& parts) {
    Scene& scene = controls->scene();
    SceneObject* bar = style::makePanel(controls, "Werkzeugleiste", Box::bottomStrip(kToolbarHeight), kBarColour);
    c->Werkzeugleiste = bar;
    const float y = 40.0f;
    auto at = [&](int i) { return slot({(i + 0.5f) / 5.0f, 0.5f}, {0.0f, y}); };

    c->Belag = makeTool(bar, "Belag", "Belag", assetSprite(scene, "Images/grid"), "SwitchToBodenbelaege",
                        [floor] { floor->SwitchToBodenbelaege(); }, at(0));
    c->Erweitern = makeTool(bar, "Erweitern", "Bearbeiten", assetSprite(scene, "Images/edit"), "setEdit",
                            [c] { c->setEdit(); }, at(1));
    const bool movable = SettingsProvider::GetInstance().moveState;
    // The caption names what the next press does, also after a visit that
    // left the patch locked.
    c->Sperren = makeTool(bar, "Sperren", movable ? "Sperren" : "Bewegen",
                          assetSprite(scene, movable ? SceneController_04::kSpriteSperren
                                                     : SceneController_04::kSpriteBewegen),
                          "clickSchloss", [c] { c->clickSchloss(); }, at(2));
    c->Star = makeTool(bar, "Star", "Favorit", nullptr, "setAsFavorite", [c] { c->setAsFavorite(); }, at(3));
    SceneObject* star = style::makePanel(c->Star.get(), "FavoriteStarButton", Box::fill(), c->favGrau());
    auto* starImage = star->getComponent<Image>();
    starImage->sprite = assetSprite(scene, "Images/Stern");
    starImage->preserveAspect = true;
    starImage->raycastTarget = false;
    c->FavoriteStarButton = star;
    c->Screenshot = makeTool(bar, "Screenshot", "Foto", assetSprite(scene, "Images/camera"), "", {}, at(4));
    parts.screenshotButton = c->Screenshot.get();
}

// A control of the side column: a card of its own (so nothing of the column
// stays on screen while editing hides the controls), the caption first,
// then the icon.
SceneObject* makeCard(SceneObject* parent, const std::string& name, const std::string& caption, SpritePtr icon,
                      const std::string& handler, std::function<void()> onClick, const Box& box) {
    SceneObject* o = style::makePanel(parent, name, box, kBarColour);
    auto* background = o->getComponent<Image>();
    Box captionBox = Box::at({0.5f, 0.0f}, {kColumnWidth - 12.0f, 56.0f}, {0.0f, 36.0f});
    style::makeLabel(o, name + " Text", caption, captionBox, style::kFontSmall - 6, TextAnchor::MiddleCenter,
                     style::kText);
    SceneObject* glyph = style::makePanel(o, name + " Icon", Box::at({0.5f, 1.0f}, {104.0f, 104.0f}, {0.0f, -70.0f}),
                                          style::kText);
    auto* image = glyph->getComponent<Image>();
    image->sprite = std::move(icon);
    image->preserveAspect = true;
    image->raycastTarget = false;
    auto* button = o->addComponent<Button>();
    button->targetGraphic = background;
    button->onClick.addListener(handler, std::move(onClick));
    return o;
}

void buildSideColumn(SceneObject* controls, SceneController_04* c) {
    Scene& scene = controls->scene();
    SceneObject* side = scene.create("Seitenleiste", controls);
    Box column;
    column.anchorMin = column.anchorMax = {1.0f, 0.0f};
    column.pivot = {1.0f, 0.0f};
    column.size = {kColumnWidth, 4 * kColumnSlot};
    column.position = {-20.0f, kToolbarHeight + 30.0f};
    style::place(*side, column);
    auto at = [](int i) {
        return Box::at({0.5f, 1.0f}, {kColumnWidth, kColumnSlot - 20.0f}, {0.0f, -(i + 0.5f) * kColumnSlot});
    };

    c->Zurück = makeCard(side, "Zurück", "Zurück", assetSprite(scene, "Images/home"), "goToHome",
                         [c] { c->goToHome(); }, at(0));
    c->Fragezeichen = makeCard(side, "Fragezeichen", "Hilfe", style::iconSprite(style::Icon::Help), "oeffneHinweise",
                               [c] { c->oeffneHinweise(); }, at(1));
    c->Favoriten = makeCard(side, "Favoriten", "Favoriten", assetSprite(scene, FavoriteButton::kFilledSprite),
                            "openFavoriten", [c] { c->openFavoriten(); }, at(2));
    // The app's one star: filled and orange, as on every favourite.
    if (SceneObject* star = c->Favoriten->findChild("Favoriten Icon"))
        star->getComponent<Image>()->color = FavoriteButton::kFavouriteColour;
    c->Zurücksetzen = makeCard(side, "Zurücksetzen", "Neu", style::iconSprite(style::Icon::Refresh),
                               "ResetEditorScene", [c] { c->ResetEditorScene(); }, at(3));
}

void buildTick(SceneObject* controls, SceneController_04* c) {
    Box box = Box::at({0.5f, 0.0f}, {kTickSize, kTickSize}, {0.0f, kEditRowY});
    SceneObject* tick = style::makePanel(controls, "Hacken", box, style::kAccent);
    auto* image = tick->getComponent<Image>();
    SceneObject* glyph = style::makePanel(tick, "Hacken Icon", Box::fill(40.0f), style::kOnAccent);
    auto* glyphImage = glyph->getComponent<Image>();
    glyphImage->sprite = assetSprite(controls->scene(), "Images/tick");
    glyphImage->preserveAspect = true;
    glyphImage->raycastTarget = false;
    // The word takes the tap too, as under the tools, from the tick's edge down.
    style::makeLabel(tick, "Hacken Text", "Fertig", Box::at({0.5f, 0.0f}, {300.0f, 100.0f}, {0.0f, -kTickCaptionDrop}),
                     style::kFontBody, TextAnchor::MiddleCenter, style::kText)
        ->raycastTarget = true;
    auto* button = tick->addComponent<Button>();
    button->targetGraphic = image;
    button->onClick.addListener("endEdit", [c] { c->endEdit(); });
    tick->setActive(false);
    c->Hacken = tick;
}

// Beside the tick while editing: one press takes back one tap or fill.
void buildUndo(SceneObject* controls, SceneController_04* c, Bodenverlegung* floor) {
    Box box = Box::at({0.5f, 0.0f}, {kToolSize, kToolSize}, {-300.0f, kEditRowY});
    SceneObject* undo = makeTool(controls, "Rueckgaengig", "Rückgängig", style::iconSprite(style::Icon::Back),
                                 "Rueckgaengig", [floor] { floor->Rueckgaengig(); }, box);
    // Its word on the line of "Fertig" (the smaller icon would lift it), its
    // box reaching up to the icon so no tap between them lands on the floor.
    if (SceneObject* caption = undo->child(0)) {
        const float drop = kTickSize / 2 + kTickCaptionDrop - kToolSize / 2;
        RectTransform& place = RectTransform::of(*caption);
        place.setSizeDelta({260.0f, 2.0f * drop});
        place.setAnchoredPosition({0.0f, -drop});
    }
    undo->addComponent<CanvasGroup>();  // faded while there is nothing to take back
    undo->setActive(false);
    c->Rueckgaengig = undo;
    floor->RueckgaengigKnopf = undo;
}

// The laid area, top right; it takes no touches, so drags pass under it.
void buildArea(SceneObject* canvas, Bodenverlegung* floor) {
    SceneObject* pill = style::makePanel(canvas, "Flaeche Hintergrund", Box::at({1.0f, 1.0f}, {330.0f, 96.0f}, {-195.0f, -60.0f}),
                                         {1.0f, 1.0f, 1.0f, 0.85f});
    pill->getComponent<Image>()->raycastTarget = false;
    Text* text = style::makeLabel(pill, "Flaeche", "", Box::fill(10.0f), style::kFontBody, TextAnchor::MiddleCenter,
                                  style::kText);
    text->raycastTarget = false;
    floor->Flaeche = &text->object();
}

// Under the hint strip; it takes no touches.
void buildPicturesNote(SceneObject* canvas, Bodenverlegung* floor) {
    SceneObject* note = style::makePanel(canvas, "BilderHinweis", Box::topStrip(90.0f, 290.0f, style::kMargin),
                                         style::kAccentSoft);
    note->getComponent<Image>()->raycastTarget = false;
    Text* text = style::makeLabel(note, "BilderHinweis Text", "Für diesen Belag fehlen Bilder.", Box::fill(12.0f),
                                  style::kFontSmall, TextAnchor::MiddleCenter, style::kText);
    text->raycastTarget = false;
    note->setActive(false);
    floor->BilderHinweis = note;
}

// "Neu" with a laid floor asks first; the shade takes every other touch.
void buildResetDialog(SceneObject* canvas, SceneController_04* c) {
    SceneObject* shade = style::makePanel(canvas, "NeuDialog", Box::fill(), style::kShade);
    SceneObject* card = style::makePanel(shade, "NeuDialog Fenster", Box::at({0.5f, 0.5f}, {900.0f, 520.0f}), style::kSurface);
    style::makeLabel(card, "NeuDialog Text", "Verlegte Fläche verwerfen?", Box::topStrip(200.0f, 50.0f, 50.0f),
                     style::kFontTitle - 8, TextAnchor::MiddleCenter, style::kText);
    style::makeButton(card, "Abbrechen", "Abbrechen", style::Icon::None, "Abbrechen", [c] { c->Abbrechen(); },
                      Box::at({0.27f, 0.0f}, {360.0f, 150.0f}, {0.0f, 130.0f}));
    style::makeButton(card, "Verwerfen", "Verwerfen", style::Icon::None, "Verwerfen", [c] { c->Verwerfen(); },
                      Box::at({0.73f, 0.0f}, {360.0f, 150.0f}, {0.0f, 130.0f}), style::ButtonLook::Primary);
    shade->setActive(false);
    c->NeuDialog = shade;
}

// The light rectangle a fill drag draws on the floor.
SceneObject* buildFillPreview(Scene& scene, SceneObject* plane) {
    SceneObject* preview = scene.create("Fuellvorschau", plane);
    preview->transform().setLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
    auto* r = preview->addComponent<MeshRenderer>();
    r->mesh = Mesh::quad({1.0f, 1.0f}, {0.0f, 0.0f});
    r->material = Material::create("Fuellvorschau", {style::kAccent.r, style::kAccent.g, style::kAccent.b, 0.35f},
                                   Shading::UnlitTransparent);
    preview->setActive(false);
    return preview;
}

SceneObject* hintCard(SceneObject* canvas, const std::string& name, const std::string& title,
                      const std::string& body, float top, float height) {
    SceneObject* card = style::makePanel(canvas, name, Box::topStrip(height, top, style::kMargin), style::kAccentSoft);
    style::makeLabel(card, name + " Titel", title, Box::topStrip(90.0f, 30.0f, 50.0f), style::kFontTitle - 8,
                     TextAnchor::MiddleLeft, style::kText);
    Box text = Box::fill(50.0f);
    text.size = {-100.0f, -(130.0f + 50.0f)};
    text.position = {0.0f, -65.0f};
    style::makeLabel(card, name + " Text", body, text, style::kFontBody, TextAnchor::UpperLeft, style::kText);
    card->setActive(false);
    return card;
}

void buildHints(SceneObject* canvas, SceneController_04* c) {
    SceneObject* general = hintCard(canvas, "HinweiseAllgemein", ArHilfe::kBodenFindenTitel,
                                    ArHilfe::kBodenFindenText, 120.0f, 520.0f);
    SceneObject* editor = hintCard(canvas, "Hinweise", ArHilfe::kDielenTitel, ArHilfe::kDielenText, 680.0f, 760.0f);
    for (SceneObject* card : {general, editor})
        style::makeIconButton(card, card->name() + " Schließen", style::Icon::Close, "schließeHinweise",
                              [c] { c->schließeHinweise(); }, Box::at({1.0f, 1.0f}, {144.0f, 144.0f}, {-90.0f, -90.0f}));
    c->Hinweise = editor;
    c->HinweiseAllgemein = general;
}

void buildFavourites(SceneObject* canvas, SceneController_04* c, EditorSceneParts& parts) {
    // The shade takes the taps around the window, so none reaches a plank.
    SceneObject* menu = style::makePanel(canvas, "FavoritenMenu", Box::fill(), style::kShade);
    SceneObject* window = style::makePanel(menu, "Favoriten Fenster", Box::fill(style::kMargin), style::kSurface);
    style::makeLabel(window, "Favoriten Titel", "Meine Favoriten", Box::topStrip(style::kHeaderHeight, 0.0f, 60.0f),
                     style::kFontTitle, TextAnchor::MiddleLeft, style::kText);
    style::makeIconButton(window, "Favoriten Schließen", style::Icon::Close, "closeFavoriten",
                          [c] { c->closeFavoriten(); },
                          Box::at({1.0f, 1.0f}, {144.0f, 144.0f}, {-100.0f, -style::kHeaderHeight / 2}));

    Box viewBox = Box::fill();
    viewBox.size = {0.0f, -style::kHeaderHeight};
    viewBox.position = {0.0f, -style::kHeaderHeight / 2};
    SceneObject* view = style::makePanel(window, "Favoriten Ansicht", viewBox, glm::vec4{0.0f});
    view->addComponent<RectMask>();
    auto* scroll = view->addComponent<ScrollRect>();

    // The scrolled element is the parent of Content: full width, 2000 high,
    // hanging from the view's top; the cells grow it as rows are added.
    SceneObject* list = view->scene().create("Favoriten Liste", view);
    RectTransform& listRect = RectTransform::of(*list);
    listRect.setAnchors({0.0f, 1.0f}, {1.0f, 1.0f});
    listRect.setPivot({0.5f, 1.0f});
    listRect.setSizeDelta({0.0f, 2000.0f});
    listRect.setAnchoredPosition({0.0f, 0.0f});
    scroll->content = &listRect;

    SceneObject* content = view->scene().create("Content", list);
    style::place(*content, Box::at({0.5f, 1.0f}, {1000.0f, 0.0f}));
    RectTransform::of(*content).setPivot({0.5f, 1.0f});
    // The grid puts its first row's middle a row step (500) below Content's
    // top; lifted by that less half a cell (200) and a gap, the first tiles
    // start just under the title, not a blank band lower.
    RectTransform::of(*content).setAnchoredPosition({0.0f, kFavouriteLift});

    // Without it an empty list is a blank white window that does not say
    // how favourites come about.
    Text* empty = style::makeLabel(window, "Favoriten Leer", EditorScene::kFavouritesEmptyText,
                                   Box::at({0.5f, 0.5f}, {860.0f, 300.0f}), style::kFontBody, TextAnchor::MiddleCenter,
                                   style::kTextMuted);
    empty->object().setActive(false);

    c->FavoritenMenu = menu;
    c->Content = content;
    parts.favoritenMenu = menu;
    parts.favoritenContent = content;
    parts.favoritenLeer = &empty->object();
}

// The browser fills these; they only have to exist, hidden, and cover the
// screen so what is put in them lies over the camera view.
SceneObject* chooserPanel(SceneObject* canvas, const std::string& name) {
    SceneObject* panel = canvas->scene().create(name, canvas);
    style::place(*panel, Box::fill());
    panel->setActive(false);
    return panel;
}

// Taps on a control must not also lay or take away the plank behind it.
void wireUiHitTest() {
    DielenCollider::setUiHitTest([](glm::vec2 point) {
        UiSystem* ui = UiSystem::current();
        return ui && !ui->raycast(point).empty();
    });
}

}  // namespace

void addEditorSceneExtension(const std::string& key, EditorSceneExtension extension) {
    auto& list = extensions();
    auto it = std::find_if(list.begin(), list.end(), [&](const Extension& e) { return e.key == key; });
    if (it != list.end()) {
        it->run = std::move(extension);
        return;
    }
    list.push_back({key, std::move(extension)});
}

void removeEditorSceneExtension(const std::string& key) {
    std::erase_if(extensions(), [&](const Extension& e) { return e.key == key; });
}

EditorSceneParts EditorScene::buildOwnParts(Scene& scene) {
    EditorSceneParts parts;
    scene.create("IMG2Sprite")->addComponent<IMG2Sprite>();
    parts.camera = buildCamera(scene);

    const auto materials = PlankTemplate::createMaterials();
    parts.plane = PlankTemplate::createPlane(scene);
    PlankTemplate::createTemplate(scene, *parts.plane, materials);
    parts.planeFinder = buildPlaneFinder(scene, parts.indicator);

    parts.controllerObject = scene.create(kControllerName);
    auto* controller = parts.controllerObject->addComponent<SceneController_04>();
    auto* floor = parts.controllerObject->addComponent<Bodenverlegung>();
    parts.controllerObject->addComponent<FlaechenZug>()->Vorschau = buildFillPreview(scene, parts.plane);
    floor->_1 = materials[0], floor->_2 = materials[1], floor->_3 = materials[2];
    floor->_4o = materials[3], floor->_4u = materials[4];
    controller->PlaneFinder = parts.planeFinder;
    parts.controller = controller;
    parts.floor = floor;

    parts.canvas = buildCanvas(scene);
    parts.controls = scene.create("Bedienelemente", parts.canvas);
    style::place(*parts.controls, Box::fill());
    buildToolbar(parts.controls, controller, floor, parts);
    buildSideColumn(parts.controls, controller);
    buildTick(parts.controls, controller);
    buildUndo(parts.controls, controller, floor);
    buildArea(parts.canvas, floor);
    buildPicturesNote(parts.canvas, floor);
    buildHints(parts.canvas, controller);
    buildFavourites(parts.canvas, controller, parts);
    buildResetDialog(parts.canvas, controller);
    parts.kategorieContent = chooserPanel(parts.canvas, "Kategorie_Content");
    parts.belagContent = chooserPanel(parts.canvas, "Belag_Content");
    floor->Kategorie_Content = parts.kategorieContent;

    wireUiHitTest();
    return parts;
}

void EditorScene::build(Scene& scene) {
    EditorSceneParts parts = buildOwnParts(scene);
    // A copy: an extension may register another while the list runs.
    const std::vector<Extension> list = extensions();
    for (const auto& extension : list)
        if (extension.run) extension.run(scene, parts);
}

}  // namespace korva
