#include "EditorPanels.h"

#include <memory>

#include "EditorScene.h"
#include "Style.h"
#include "browser/DefaultController.h"
#include "browser/ShowBodenbelaege.h"
#include "browser/ShowKategorien.h"
#include "editor/SceneController_04.h"
#include "favourites/FavoritenController.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "shell/SettingsProvider.h"

namespace korva {
namespace {

using namespace style;

constexpr float kInfoHeight = 170.0f;
constexpr float kHintHeight = 140.0f;
// The first covering row's top then lies 20 below the hint.
constexpr float kCoveringLift = 280.0f - kHintHeight - 20.0f;
// Room above the first category cell, whose centre hangs 500 below the
// container's top: without it the last cell would stick out of the
// scrolled length, which grows by exactly 500 a cell.
constexpr float kCategoryListBase = 300.0f;

// The panel itself takes every tap, so none reaches a plank behind it.
void coverScreen(SceneObject& panel) {
    place(panel, Box::fill());
    auto* ground = panel.getComponent<Image>();
    if (!ground) ground = panel.addComponent<Image>();
    ground->color = kBackground;
}

// A scrolling area below the header: the view with the mask and the drag,
// returned with its viewport.
SceneObject* makeScrollView(SceneObject& parent, const std::string& name, float fromTop, SceneObject*& viewport) {
    SceneObject* view = parent.scene().create(name, &parent);
    Box box = Box::fill();
    box.size = {0.0f, -fromTop};
    box.position = {0.0f, -fromTop / 2.0f};
    place(*view, box);
    auto* catcher = view->addComponent<Image>();
    catcher->color = glm::vec4{0.0f};  // takes drags between the cells
    viewport = parent.scene().create(name + " Viewport", view);
    place(*viewport, Box::fill());
    viewport->addComponent<RectMask>();
    auto* scroll = view->addComponent<ScrollRect>();
    scroll->viewport = &RectTransform::of(*viewport);
    return view;
}

// A full-width element hanging from its parent's top.
SceneObject* makeHanging(SceneObject& parent, const std::string& name, float height, float fromTop = 0.0f) {
    SceneObject* o = parent.scene().create(name, &parent);
    auto& rect = RectTransform::of(*o);
    rect.setAnchors({0.0f, 1.0f}, {1.0f, 1.0f});
    rect.setPivot({0.5f, 1.0f});
    rect.setSizeDelta({0.0f, height});
    rect.setAnchoredPosition({0.0f, -fromTop});
    return o;
}

SceneObject* buildCategoryPanel(SceneObject& panel, ShowKategorien& grid, const EditorPanels::Exit& exit,
                                SceneObject*& infoText) {
    coverScreen(panel);
    SceneObject* viewport = nullptr;
    SceneObject* view = makeScrollView(panel, "Kategorie Ansicht", kHeaderHeight, viewport);
    SceneObject* content = makeHanging(*viewport, "Content", kCategoryListBase);
    view->getComponent<ScrollRect>()->content = &RectTransform::of(*content);
    grid.Content = content;

    // The first cell hangs 500 below the list's top, so the current
    // covering takes the room above it; the cells scroll under it.
    SceneObject* info = makePanel(&panel, "InfoText Feld", Box::topStrip(kInfoHeight, kHeaderHeight), kAccentSoft);
    const auto& s = SettingsProvider::GetInstance();
    Text* text = makeLabel(info, "InfoText", std::string(ShowBodenbelaege::kInfoPrefix) + s.aktTitle,
                           Box::fill(20.0f), kFontBody, TextAnchor::MiddleCenter, kText);
    text->raycastTarget = false;
    infoText = &text->object();

    SceneObject* header = makeHeader(&panel, "Kategorie wählen", exit.handler, exit.action);
    header->setName("Kategorie Kopfzeile");
    return content;
}

// Belag_Content: [0] header, [1] view -> [0] viewport -> [0] scrolled list
// -> [0] hint, [1] Content. The grid finds Content by these indices and
// sets the list's height.
SceneObject* buildCoveringPanel(SceneObject& panel, ShowBodenbelaege& coverings) {
    coverScreen(panel);
    Ref<ShowBodenbelaege> c(&coverings);
    SceneObject* header = makeHeader(&panel, "Bodenbelag wählen", "closeBelaege", [c] {
        if (ShowBodenbelaege* p = c.get()) p->closeBelaege();
    });
    header->setName("Belag Kopfzeile");

    SceneObject* viewport = nullptr;
    SceneObject* view = makeScrollView(panel, "Belag Ansicht", kHeaderHeight, viewport);
    SceneObject* list = makeHanging(*viewport, "Belag Liste", 1000.0f);
    view->getComponent<ScrollRect>()->content = &RectTransform::of(*list);
    SceneObject* hint = makeHanging(*list, "Belag Hinweis", kHintHeight);
    makeLabel(hint, "Belag Hinweis Text", "Tippen Sie auf einen Belag, um ihn zu verlegen. Der Stern merkt ihn vor.",
              Box::fill(24.0f), kFontSmall, TextAnchor::MiddleCenter, kTextMuted);
    // The left column hangs at the container's pivot and the right one 500
    // to its right, so the pivot sits 250 left of the middle. The first row
    // hangs 480 below the pivot; lifting the pivot brings it up under the
    // hint instead of leaving an empty band.
    SceneObject* content = list->scene().create("Content", list);
    auto& rect = RectTransform::of(*content);
    rect.setAnchors({0.5f, 1.0f});
    rect.setPivot({0.25f, 1.0f});
    rect.setSizeDelta({1000.0f, 0.0f});
    rect.setAnchoredPosition({-250.0f, kCoveringLift});
    coverings.Content = content;
    return content;
}

}  // namespace

void EditorPanels::registerExtension() { addEditorSceneExtension(kExtensionKey, extend); }

EditorPanels::Chooser EditorPanels::buildChooser(Scene& scene, SceneObject& kategorieContent,
                                                  SceneObject& belagContent, const Exit& categoryExit) {
    Chooser chooser;
    SceneObject* browser = scene.create(kBrowserObject);
    chooser.categories = browser->addComponent<DefaultController>();
    chooser.categoryGrid = browser->addComponent<ShowKategorien>();
    SceneObject* belag = scene.create(ShowBodenbelaege::kObjectName);
    chooser.coverings = belag->addComponent<ShowBodenbelaege>();

    chooser.categoryGrid->Kategorie_Content = &kategorieContent;
    chooser.categoryGrid->Belag_Content = &belagContent;
    chooser.coverings->Kategorie_Content = &kategorieContent;
    chooser.coverings->Belag_Content = &belagContent;

    buildCategoryPanel(kategorieContent, *chooser.categoryGrid, categoryExit, chooser.infoText);
    buildCoveringPanel(belagContent, *chooser.coverings);
    chooser.coverings->InfoText = chooser.infoText;
    return chooser;
}

void EditorPanels::extend(Scene& scene, EditorSceneParts& parts) {
    // The close control needs the grid, which the chooser makes.
    auto grid = std::make_shared<Ref<ShowKategorien>>();
    Exit exit{"closeKategorie", [grid] {
                  if (ShowKategorien* g = grid->get()) g->closeKategorie();
              }};
    Chooser chooser = buildChooser(scene, *parts.kategorieContent, *parts.belagContent, exit);
    grid->reset(chooser.categoryGrid);
    // Over everything else on the canvas, whatever other extensions added.
    for (SceneObject* panel : {parts.favoritenMenu, parts.kategorieContent, parts.belagContent})
        panel->setSiblingIndex(parts.canvas->childCount() - 1);

    auto* favourites = parts.favoritenMenu->addComponent<FavoritenController>();
    favourites->Content = parts.favoritenContent;
    favourites->ShowBelaegeSkript = chooser.coverings;
    favourites->SceneController_04Skript = parts.controller;
    favourites->LeerHinweis = parts.favoritenLeer;
    // Opening the panel also fills it: a second control just to show the
    // favourites would be one tap too many.
    Ref<FavoritenController> f(favourites);
    if (SceneObject* open = parts.controller->Favoriten.get())
        if (auto* button = open->getComponent<Button>())
            button->onClick.addListener("startByClick", [f] {
                if (FavoritenController* panel = f.get()) panel->startByClick();
            });
}

}  // namespace korva
