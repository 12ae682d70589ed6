#include "FavoritesScene.h"

#include "Style.h"
#include "browser/DefaultController.h"
#include "favourites/ShowFavorite.h"
#include "platform/IMG2Sprite.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"

namespace korva {
namespace {

using namespace style;

// The first row hangs 500 below the container's pivot; the pivot sits
// above the list's top so that row starts 80 below it. The list starts tall
// enough for that row and grows by 510 a row after it.
constexpr float kContentLift = 220.0f;
constexpr float kListFirstHeight = 600.0f;
constexpr float kTipHeight = 140.0f;

}  // namespace

void FavoritesScene::build(Scene& scene) {
    scene.create("IMG2Sprite")->addComponent<IMG2Sprite>();
    SceneObject* controllerObject = scene.create("03.1_SceneController");
    Ref<DefaultController> navigation(controllerObject->addComponent<DefaultController>());

    SceneObject* canvas = makeCanvas(scene);
    makeHeader(canvas, "Favoriten", "goToHome", [navigation] {
        if (DefaultController* c = navigation.get()) c->goToHome();
    });

    // The tap hint lies in a strip at the bottom, outside the scrolled list.
    Box viewBox = Box::fill();
    viewBox.size = {0.0f, -(kHeaderHeight + kTipHeight)};
    viewBox.position = {0.0f, (kTipHeight - kHeaderHeight) / 2.0f};
    SceneObject* view = makePanel(canvas, "Favoriten Ansicht", viewBox, glm::vec4{0.0f});
    view->addComponent<RectMask>();
    auto* scroll = view->addComponent<ScrollRect>();

    SceneObject* list = scene.create("Favoriten Liste", view);
    auto& listRect = RectTransform::of(*list);
    listRect.setAnchors({0.0f, 1.0f}, {1.0f, 1.0f});
    listRect.setPivot({0.5f, 1.0f});
    listRect.setSizeDelta({0.0f, kListFirstHeight});
    listRect.setAnchoredPosition({0.0f, 0.0f});
    scroll->content = &listRect;

    SceneObject* content = scene.create("Content", list);
    auto& contentRect = RectTransform::of(*content);
    contentRect.setAnchors({0.5f, 1.0f});
    contentRect.setPivot({0.5f, 1.0f});
    contentRect.setSizeDelta({1000.0f, 0.0f});
    contentRect.setAnchoredPosition({0.0f, kContentLift});

    // Hidden until the grid has read the stored names: decided here, it would
    // show over the tiles after a restart.
    Text* empty = makeLabel(canvas, "Favoriten Leer", kEmptyText, Box::at({0.5f, 0.5f}, {900.0f, 300.0f}), kFontBody,
                            TextAnchor::MiddleCenter, kTextMuted);
    empty->object().setActive(false);

    SceneObject* tip = makePanel(canvas, "Favoriten Hinweis", Box::bottomStrip(kTipHeight), kAccentSoft);
    Text* tipText = makeLabel(tip, "Favoriten Hinweis Text", kTipText, Box::fill(24.0f), kFontSmall,
                              TextAnchor::MiddleCenter, kTextMuted);
    tip->setActive(false);

    auto* grid = scene.create("ShowFavorite")->addComponent<ShowFavorite>();
    grid->Content = content;
    grid->LeerHinweis = &empty->object();
    grid->TippHinweis = tip;
    grid->TippText = tipText;
}

}  // namespace korva
