/*
 * Builds the home menu as a stack of panels on one canvas and connects their presses to controller
 * methods. The build creates the controller first, because the button callbacks capture a Ref to
 * it, and stores the made panels and menu buttons in the controller's fields. Callbacks look their
 * target up at press time and do nothing if it is gone. What the catalogue last reported, read
 * from CatalogueStatus and the preferences, decides whether a notice strip appears and where the
 * menu starts. The order of creation matters too, since later children of the canvas lie in front
 * of earlier ones.
 */
#include "HomeScene.h"

#include <memory>
#include <tuple>

#include "ArHilfe.h"
#include "MarketPanel.h"
#include "StorageNotice.h"
#include "Style.h"
#include "browser/DefaultController.h"
#include "catalogue/CatalogueStatus.h"
#include "catalogue/CatalogueStore.h"
#include "platform/engine/Log.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/Text.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "shell/SceneController_03.h"
#include "shell/SceneNames.h"

#include <ctime>

namespace korva {
namespace {

using namespace style;
using Handler = void (SceneController_03::*)();

constexpr const char* kHinweisText =
    "Mit dem AR-Editor legen Sie einen Bodenbelag aus unserem Sortiment direkt auf Ihren echten Fußboden – "
    "Diele für Diele, im Bild Ihrer Handykamera.\n\n"
    "• Sorgen Sie für gutes Licht: Der Boden muss gut beleuchtet sein.\n"
    "• Richten Sie die Kamera auf den Boden und bewegen Sie das Handy langsam hin und her, bis der Boden erkannt "
    "ist.\n"
    "• Tippen Sie dann auf den Boden, um den Belag zu platzieren.";

// Turns a controller method into a button callback. The Ref is captured instead of a raw pointer
// and resolved on each press, so a press that finds no controller does nothing.
std::function<void()> bind(Ref<SceneController_03> controller, Handler handler) {
    return [controller, handler] {
        if (SceneController_03* c = controller.get()) (c->*handler)();
    };
}

// Top of the screen: the app's name, a line about it and the AR icon that
// opens the hint panel.
void buildTitle(SceneObject* canvas, Ref<SceneController_03> c) {
    SceneObject* top = makePanel(canvas, "Kopfzeile", Box::topStrip(340.0f), kSurface);
    makePanel(top, "Kopfzeile Linie", Box::bottomStrip(8.0f), kAccent)->getComponent<Image>()->raycastTarget = false;
    Box title = Box::topStrip(150.0f, 60.0f);
    // A negative size insets the strip from both edges. The icon button needs room only on the
    // right, but the same amount is taken on the left so that the title stays centred on the
    // screen.
    title.size.x = -2.0f * (kMargin + kIconButtonSize + 20.0f);
    makeLabel(top, "Titel", "Korva", title, 100, TextAnchor::MiddleCenter, kAccent);
    Box line = Box::topStrip(90.0f, 210.0f);
    line.size.x = -2.0f * kMargin;
    makeLabel(top, "Untertitel", "Ihr neuer Boden – schon heute im eigenen Zuhause", line, kFontSmall,
              TextAnchor::MiddleCenter, kTextMuted);
    Box ar;
    ar.anchorMin = ar.anchorMax = {1.0f, 1.0f};
    ar.pivot = {1.0f, 1.0f};
    ar.size = {kIconButtonSize + 16.0f, kIconButtonSize + 16.0f};
    ar.position = {-kMargin * 0.5f, -64.0f};
    makeIconButton(top, "AR_Icon", Icon::Ar, "press_AR_Icon", bind(c, &SceneController_03::press_AR_Icon), ar,
                   kOnAccent, kAccent);
}

// One row of the menu: `name` becomes the object's name, `handler` the handler name given to
// makeButton, and `action` the code a press runs. The two are set separately, so keep them in step
// when changing an entry.
struct MenuEntry {
    const char* name;
    const char* label;
    Icon icon;
    const char* handler;
    std::function<void()> action;
    ButtonLook look;
};

// `top` and `gap` move the entries down and closer together when a notice
// of the catalogue stands above them.
void buildMenu(SceneObject* canvas, SceneController_03& controller, Ref<SceneController_03> c,
               Ref<DefaultController> navigation, Ref<SceneObject> hilfe, float top = 420.0f, float gap = kGap) {
    auto goToFavoriten = [navigation] {
        if (DefaultController* n = navigation.get()) n->goToFavoriten();
    };
    // Help is the editor's AR help, here on home, rather than the placeholder.
    auto showHilfe = [hilfe] {
        if (SceneObject* panel = hilfe.get()) panel->setActive(true);
    };
    const MenuEntry entries[] = {
        {"_1", "Boden verlegen", Icon::Floor, "Press_Boden_verlegen", bind(c, &SceneController_03::Press_Boden_verlegen),
         ButtonLook::Primary},
        {"_2", "Favoriten", Icon::Star, HomeScene::kFavoritenHandler, goToFavoriten, ButtonLook::Secondary},
        {"_3", "Rechtliches", Icon::Document, "Press_Rechtliches", bind(c, &SceneController_03::Press_Rechtliches),
         ButtonLook::Secondary},
        {"_4", "Heimwerkerblog", Icon::Hammer, "Press_Heimwerkerblog",
         bind(c, &SceneController_03::Press_Heimwerkerblog), ButtonLook::Secondary},
        {"_5", "Hilfe", Icon::Help, "Press_Hilfe", showHilfe, ButtonLook::Secondary},
        {"_6", "Aktualisieren", Icon::Refresh, "press_Update",
         [c] {
             // Raised before press_Update, so the flag already stands for anything that call sets
             // off. It lives in the shared CatalogueStatus and not in this scene's controller. The
             // retry button of the offline notice does the same.
             CatalogueStatus::instance().updateAsked = true;
             if (SceneController_03* controller = c.get()) controller->press_Update();
         },
         ButtonLook::Secondary},
    };
    // Paired with `entries` by index: the button of entries[0] goes into _1, that of entries[5]
    // into _6. The loop below counts the entries, so a new entry needs a slot at the same
    // position, or slots[i] reads past the end.
    Ref<SceneObject>* slots[] = {&controller._1, &controller._2, &controller._3,
                                 &controller._4, &controller._5, &controller._6};
    float fromTop = top;
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        const MenuEntry& e = entries[i];
        Button* button = makeButton(canvas, e.name, e.label, e.icon, e.handler, e.action,
                                    Box::topStrip(kButtonHeight, fromTop, kMargin), e.look);
        slots[i]->reset(&button->object());
        fromTop += kButtonHeight + gap;
    }
}

SceneObject* buildLoadingNotice(SceneObject* canvas) {
    SceneObject* notice = makePanel(canvas, "_InfoLoadScene", Box::at({0.5f, 0.5f}, {900.0f, 460.0f}), kSurface);
    SceneObject* icon = makePanel(notice, "_InfoLoadScene Icon", Box::at({0.5f, 1.0f}, {160.0f, 160.0f}, {0.0f, -130.0f}),
                                  kAccent);
    // The panel's own Image carries the symbol, so no further object is needed; preserveAspect
    // keeps the symbol from being stretched to the box.
    icon->getComponent<Image>()->sprite = iconSprite(Icon::Floor);
    icon->getComponent<Image>()->preserveAspect = true;
    makeLabel(notice, "_InfoLoadScene Text", HomeScene::kLoadingText,
              Box::at({0.5f, 0.0f}, {820.0f, 140.0f}, {0.0f, 120.0f}), kFontTitle);
    return notice;
}

// A card on a shaded screen; the card's own pictures take no presses, so a
// press anywhere reaches the shade (or a control on the card).
SceneObject* buildCard(SceneObject* shade, const std::string& name, const std::string& title, glm::vec2 size) {
    SceneObject* card = makePanel(shade, name, Box::at({0.5f, 0.5f}, size), kSurface);
    card->getComponent<Image>()->raycastTarget = false;
    makePanel(card, name + " Linie", Box::topStrip(12.0f), kAccent)->getComponent<Image>()->raycastTarget = false;
    Box titleBox = Box::topStrip(140.0f, 50.0f);
    // Inset equally on both sides: the right side leaves room for the close control from
    // closeBox(), and the left side matches it to keep the title centred.
    titleBox.size.x = -2.0f * (kMargin + kIconButtonSize);
    makeLabel(card, name + " Titel", title, titleBox, kFontTitle);
    return card;
}

// Place of a card's close control. Anchor and pivot are both the top right corner, so the position
// is simply the distance between the corners, 20 to the left and 30 down, and a change of size
// would not move that corner.
Box closeBox() {
    Box b;
    b.anchorMin = b.anchorMax = {1.0f, 1.0f};
    b.pivot = {1.0f, 1.0f};
    b.size = {kIconButtonSize, kIconButtonSize};
    b.position = {-20.0f, -30.0f};
    return b;
}

// The full-screen shade is itself a button, and the card lies on it as a child. A press beside the
// card or on its background therefore runs press_HinweisFeld, while the cross runs
// close_Hinweisfeld. The shade is returned, so switching it off takes the card along.
SceneObject* buildHinweisFeld(SceneObject* canvas, Ref<SceneController_03> c) {
    Button* shade = makeButton(canvas, "HinweisFeld", "", Icon::None, "press_HinweisFeld",
                               bind(c, &SceneController_03::press_HinweisFeld), Box::fill(), ButtonLook::Plain);
    shade->object().getComponent<Image>()->color = kShade;
    SceneObject* card = buildCard(&shade->object(), "HinweisFeld Karte", "Boden in AR verlegen", {960.0f, 1240.0f});
    makeLabel(card, "HinweisFeld Text", kHinweisText, Box::fill(kMargin + 20.0f), kFontBody, TextAnchor::MiddleLeft);
    makeLabel(card, "HinweisFeld Fußzeile", "Zum Schließen tippen", Box::bottomStrip(110.0f, 30.0f), kFontSmall,
              TextAnchor::MiddleCenter, kTextMuted);
    makeIconButton(card, "HinweisFeld Schließen", Icon::Close, "close_Hinweisfeld",
                   bind(c, &SceneController_03::close_Hinweisfeld), closeBox());
    return &shade->object();
}

// The editor's two hint cards as one page: finding the floor, then laying.
SceneObject* buildHilfe(SceneObject* canvas) {
    // The close callback has to be handed to makeButton before the panel it hides exists. It
    // therefore shares this empty Ref, which is filled once the button is made; the shade and the
    // cross use copies of the same callback and see the same Ref.
    auto self = std::make_shared<Ref<SceneObject>>();
    auto close = [self] {
        if (SceneObject* p = self->get()) p->setActive(false);
    };
    Button* shade = makeButton(canvas, HomeScene::kHilfeName, "", Icon::None, HomeScene::kHilfeCloseHandler, close,
                               Box::fill(), ButtonLook::Plain);
    SceneObject* panel = &shade->object();
    self->reset(panel);
    panel->getComponent<Image>()->color = kShade;
    SceneObject* card = buildCard(panel, "Hilfe Karte", "Hilfe zum AR-Editor", {960.0f, 1560.0f});
    // Running distance from the card's top. Each section takes 100 for its heading, the height of
    // its text and 40 of space: the first heading is at 220 with its text at 320, so the second
    // heading is at 220 + 100 + 320 + 40 = 680 with its text at 780. A longer text needs a larger
    // height in its tuple, which moves the sections after it.
    float top = 220.0f;
    for (auto [title, text, height] : {std::tuple{ArHilfe::kBodenFindenTitel, ArHilfe::kBodenFindenText, 320.0f},
                                       std::tuple{ArHilfe::kDielenTitel, ArHilfe::kDielenText, 680.0f}}) {
        makeLabel(card, std::string("Hilfe ") + title, title, Box::topStrip(90.0f, top, kMargin), kFontTitle - 8,
                  TextAnchor::MiddleLeft, kAccentDark);
        makeLabel(card, std::string("Hilfe ") + title + " Text", text, Box::topStrip(height, top + 100.0f, kMargin),
                  kFontBody, TextAnchor::UpperLeft);
        top += 100.0f + height + 40.0f;
    }
    makeLabel(card, "Hilfe Fußzeile", "Zum Schließen tippen", Box::bottomStrip(110.0f, 30.0f), kFontSmall,
              TextAnchor::MiddleCenter, kTextMuted);
    makeIconButton(card, "Hilfe Schließen", Icon::Close, HomeScene::kHilfeCloseHandler, close, closeBox());
    panel->setActive(false);
    return panel;
}

// Unlike the hint and help panels, this shade is a plain panel without a press handler, so a press
// beside the card does not close it; the cross does. "Marktfinden Inhalt" is left empty for the
// market finder to fill.
SceneObject* buildMarktfinden(SceneObject* canvas, Ref<SceneController_03> c) {
    SceneObject* shade = makePanel(canvas, "Marktfinden", Box::fill(), kShade);
    SceneObject* card = buildCard(shade, "Marktfinden Karte", "Markt in Ihrer Nähe", {960.0f, 1100.0f});
    Box content = Box::fill(kMargin);
    // Taking 200 off the height and lowering the centre by 100 moves only the top edge, by 200,
    // and keeps the bottom edge in place. That clears the card's title, which ends 190 below the
    // top.
    content.size.y -= 200.0f;
    content.position.y = -100.0f;
    SceneObject* inhalt = card->scene().create("Marktfinden Inhalt", card);
    place(*inhalt, content);
    makeIconButton(card, "Marktfinden Schließen", Icon::Close, "close_Marktfinden",
                   bind(c, &SceneController_03::close_Marktfinden), closeBox());
    return shade;
}

// "30.03.2023" in the device's time zone, for a stamp on the server's scale
// (seconds since 1970).
std::string catalogueDate(std::int32_t stamp) {
    // Widened to time_t for the C library. The local zone can change the day: 1680213600 is 22:00
    // UTC on 30 March 2023, but gives "31.03.2023" on a device set to German time.
    std::time_t t = stamp;
    std::tm local{};
    if (!localtime_r(&t, &local)) return "?";
    // The date takes 10 characters and the terminator; a 32-bit stamp cannot reach a year of five
    // digits.
    char text[16];
    std::strftime(text, sizeof text, "%d.%m.%Y", &local);
    return text;
}

// One strip between the title and the menu says what the catalogue did:
// offline (with a way to try again), pictures a load could not store, or
// that an update found nothing newer. Each says it once, on the home visit
// that follows. True when there is one.
constexpr float kNoticeTop = 360.0f;
// The strip covers 360 to 560 from the top, 20 below the title panel, which is 340 high.
// HomeScene::build computes the menu's lowered start from both constants, so the menu follows when
// either changes.
constexpr float kNoticeHeight = 200.0f;

// Checks in order of priority and stops at the first hit: failed pictures, then offline, then up
// to date. A lower state that is passed over keeps its flag and can show on a later build. `prefs`
// may be null; that counts as no failed pictures and no stored catalogue.
bool buildCatalogueNotice(SceneObject* canvas, Ref<SceneController_03> c, Preferences* prefs) {
    CatalogueStatus& status = CatalogueStatus::instance();
    const Box strip = Box::topStrip(kNoticeHeight, kNoticeTop, kMargin);
    const int failed = prefs ? prefs->getInt(CatalogueStore::kFailedPicturesNotice) : 0;
    if (failed > 0) {
        // Reset as soon as it is read, so the next build of the scene does not report the same
        // count again.
        prefs->setInt(CatalogueStore::kFailedPicturesNotice, 0);
        std::string text = std::to_string(failed) + (failed == 1 ? " Bild konnte" : " Bilder konnten") +
                           " nicht geladen werden; sie werden beim nächsten Start nachgeladen.";
        Log::info(text);
        SceneObject* notice = makePanel(canvas, HomeScene::kFailureNotice, strip, kAccentSoft);
        makeLabel(notice, std::string(HomeScene::kFailureNotice) + " Text", text, Box::fill(24.0f), kFontSmall);
        return true;
    }
    // This branch clears nothing: the notice returns on each build for as long as `offline` is set
    // and no failed pictures come first.
    if (status.offline) {
        const std::int32_t last = prefs ? prefs->getInt(CatalogueStore::kLetzteAktualisierung) : 0;
        // Separates two cases without a date: a stored covering list with no time of update is
        // reported as an incomplete load, and no list at all as no catalogue yet. With a date
        // above 0 this value is not used.
        const bool stored = prefs && !prefs->getString(CatalogueStore::kCoveringListText).empty();
        std::string text = last > 0 ? "Offline – Katalog vom " + catalogueDate(last)
                           : stored ? std::string("Offline – Katalog unvollständig geladen")
                                    : std::string("Offline – noch kein Katalog geladen");
        Log::info(text);
        SceneObject* notice = makePanel(canvas, HomeScene::kOfflineNotice, strip, kAccentSoft);
        Box label = Box::fill(24.0f);
        // Narrowing by 450 and shifting by half of that keeps the left edge at 24 and pulls the
        // right edge in to 474, which leaves room for the retry button, 420 wide.
        label.size.x -= 450.0f;
        label.position.x = -225.0f;
        makeLabel(notice, std::string(HomeScene::kOfflineNotice) + " Text", text, label, kFontSmall,
                  TextAnchor::MiddleLeft);
        auto retry = [c] {
            CatalogueStatus::instance().updateAsked = true;
            if (SceneController_03* controller = c.get()) controller->press_Update();
        };
        makeButton(notice, HomeScene::kRetryButton, "Erneut versuchen", Icon::Refresh, "press_Update", retry,
                   Box::at({1.0f, 0.5f}, {420.0f, kButtonHeight}, {-226.0f, 0.0f}), ButtonLook::Primary);
        return true;
    }
    if (status.upToDate) {
        status.upToDate = false;
        SceneObject* notice = makePanel(canvas, HomeScene::kUpToDateNotice, strip, kAccentSoft);
        makeLabel(notice, std::string(HomeScene::kUpToDateNotice) + " Text", "Der Katalog ist aktuell.",
                  Box::fill(24.0f), kFontSmall);
        return true;
    }
    return false;
}

}  // namespace

Ref<DefaultController> addNavigation(Scene& scene) {
    auto* navigation = scene.create("DefaultController")->addComponent<DefaultController>();
    // Only its navigation handlers are wanted here: switched off, it never
    // starts, so the home menu does not fetch the category list.
    navigation->setEnabled(false);
    // Being switched off does not hinder direct calls, so a menu callback can still run
    // goToFavoriten through this Ref.
    return Ref<DefaultController>(navigation);
}

void HomeScene::build(Scene& scene) {
    auto* controller = scene.create("03_SceneController")->addComponent<SceneController_03>();
    Ref<SceneController_03> c(controller);

    SceneObject* canvas = makeCanvas(scene);
    buildTitle(canvas, c);
    // Made before the menu that opens it; moved in front of everything once
    // the market finder has added its button.
    SceneObject* hilfe = buildHilfe(canvas);
    // The notice comes first because its result places the menu. With a notice the entries start
    // at 360 + 200 + 20 = 580 and stand 14 apart; without one they start at 420, which would lie
    // under the strip, with the usual gap.
    if (buildCatalogueNotice(canvas, c, scene.engine().services().prefs))
        buildMenu(canvas, *controller, c, addNavigation(scene), Ref<SceneObject>(hilfe),
                  kNoticeTop + kNoticeHeight + 20.0f, 14.0f);
    else
        buildMenu(canvas, *controller, c, addNavigation(scene), Ref<SceneObject>(hilfe));
    controller->_InfoLoadScene.reset(buildLoadingNotice(canvas));
    controller->HinweisFeld.reset(buildHinweisFeld(canvas, c));
    SceneObject* markt = buildMarktfinden(canvas, c);
    controller->Marktfinden.reset(markt);

    // The market finder fills its panel itself; the builder comes from the
    // scene registry (see MarketPanel.h).
    if (MarketFinderBuilder fill = marketFinderBuilder()) fill(scene, canvas, markt);
    // The last index is the front. It is taken after the market finder has run, as anything added
    // to the canvas later would lie over the help panel again.
    hilfe->setSiblingIndex(canvas->childCount() - 1);

    // Both panels start closed: the hint opens from the AR icon, the market
    // panel from whatever the market finder puts on the menu.
    controller->HinweisFeld->setActive(false);
    markt->setActive(false);
    // Called after the help panel was moved, so whatever this adds to the canvas is not covered by
    // it.
    StorageNotice::addIfDue(scene, canvas);
}

}  // namespace korva
