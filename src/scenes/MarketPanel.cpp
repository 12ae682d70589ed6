#include "MarketPanel.h"

#include "Style.h"
#include "market/GeoWebService.h"
#include "market/GoogleApi.h"
#include "market/MarketFinderButtonScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/settings/Settings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"

namespace korva {
namespace {

using namespace style;

// The content area the home scene leaves inside the panel's card.
constexpr glm::vec2 kMapSize{840.0f, 360.0f};
constexpr float kMapGap = 24.0f;

template <class T>
std::function<void()> bind(Ref<T> target, void (T::*handler)()) {
    return [target, handler] {
        if (T* t = target.get()) (t->*handler)();
    };
}

bool hasMapService(const Settings* settings) {
    return settings && !settings->mapBaseUrl().empty() && !settings->mapKey().empty();
}

GoogleApi* buildMap(SceneObject* inhalt) {
    Box box;
    box.anchorMin = box.anchorMax = {0.5f, 1.0f};
    box.pivot = {0.5f, 1.0f};
    box.size = kMapSize;
    SceneObject* map = inhalt->scene().create("Karte", inhalt);
    place(*map, box);
    auto* picture = map->addComponent<RawImage>();
    picture->color = kDivider;  // until the picture is there
    picture->raycastTarget = false;
    // Asked for as many pixels as the box covers on the screen of each
    // request, so the picture shows at its own size and stays in the box.
    GoogleApi::setMapBox(kMapSize);
    return map->addComponent<GoogleApi>();
}

void buildLinks(SceneObject* inhalt, Ref<GeoWebService> service, Ref<MarketFinderButtonScript> finder) {
    Box left;
    left.anchorMin = {0.0f, 0.0f};
    left.anchorMax = {0.5f, 0.0f};
    left.pivot = {0.5f, 0.0f};
    left.size = {-kGap * 0.5f, kButtonHeight};
    left.position = {-kGap * 0.25f, 0.0f};
    Box right = left;
    right.anchorMin = {0.5f, 0.0f};
    right.anchorMax = {1.0f, 0.0f};
    right.position.x = kGap * 0.25f;
    // Half a card is too narrow for an icon beside these labels.
    Button* page = makeButton(inhalt, "Marktseite", "Zum Markt", Icon::None, "toWebside",
                              bind(service, &GeoWebService::toWebside), left, ButtonLook::Primary);
    // The retry asks as the home button does: for the location again when
    // it was refused, then for the market.
    Button* retry = makeButton(inhalt, "MarktErneut", "Erneut versuchen", Icon::None, "marktErneutSuchen",
                               bind(finder, &MarketFinderButtonScript::myClickListener), left, ButtonLook::Primary);
    retry->object().setActive(false);
    if (GeoWebService* s = service.get()) {
        s->marktseite.reset(page);
        s->erneut.reset(&retry->object());
    }
    Button* all = makeButton(inhalt, "Marktuebersicht", "Alle Märkte", Icon::None, "toOverview",
                             bind(service, &GeoWebService::toOverview), right);
    // A white card button would vanish on the white panel.
    if (auto* face = all->object().getComponent<Image>()) face->color = kAccentSoft;
}

}  // namespace

void buildMarketFinder(Scene& scene, SceneObject* homeCanvas, SceneObject* marktfinden) {
    const Settings* settings = scene.engine().services().settings;
    SceneObject* inhalt = marktfinden->findChild("Marktfinden Karte/Marktfinden Inhalt");
    if (!inhalt) inhalt = marktfinden;

    // Outside the panel: the panel starts hidden, and a hidden object gets
    // no per-frame step to see the lookup flag.
    auto* service = scene.create("GeoWebService")->addComponent<GeoWebService>();
    Ref<GeoWebService> ref(service);
    if (settings) {
        service->url = settings->marketServiceUrl();
        service->user = settings->marketUser();
        service->password = settings->marketPassword();
        service->marktuebersichtURL = settings->marketOverviewUrl();
        service->defaultURL = settings->marketPageUrl();
        GoogleApi::configure(*settings);
    }
    service->abfrageView.reset(marktfinden);

    float top = 0.0f;
    if (hasMapService(settings)) {
        service->karte.reset(buildMap(inhalt));
        top = kMapSize.y + kMapGap;
    }
    service->marktname.reset(makeLabel(inhalt, "Marktname", "", Box::topStrip(110.0f, top), kFontTitle));
    service->kilometer.reset(
        makeLabel(inhalt, "Kilometer", "", Box::topStrip(80.0f, top + 110.0f), kFontBody, TextAnchor::MiddleCenter,
                  kAccentDark));
    Text* hinweis = makeLabel(inhalt, "Hinweis", "", Box::topStrip(190.0f, top), kFontBody, TextAnchor::MiddleCenter,
                              kTextMuted);
    hinweis->setWrap(TextWrap::Wrap);
    service->hinweis.reset(hinweis);
    Button* open = makeButton(homeCanvas, "Marktfinder", "Markt in der Nähe finden", Icon::Pin, "myClickListener", {},
                              Box::bottomStrip(kButtonHeight, kMargin, kMargin));
    Ref<MarketFinderButtonScript> script(open->object().addComponent<MarketFinderButtonScript>());
    open->onClick.addListener("myClickListener", bind(script, &MarketFinderButtonScript::myClickListener));
    buildLinks(inhalt, ref, script);

    // The home scene's close control hides the panel; closeAction does the
    // same, so a press of either name closes the view.
    if (SceneObject* close = marktfinden->findChild("Marktfinden Karte/Marktfinden Schließen"))
        if (auto* button = close->getComponent<Button>())
            button->onClick.addListener("closeAction", bind(ref, &GeoWebService::closeAction));

    // Below the panel's shade, so the open panel covers it like the menu.
    open->object().setSiblingIndex(marktfinden->siblingIndex());
}

}  // namespace korva
