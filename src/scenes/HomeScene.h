#pragma once

namespace korva {

class Scene;
class DefaultController;
template <class T>
class Ref;

// A DefaultController for the general navigation handlers of a scene that
// wants only those (goToHome, goToFavoriten ...), on an object of that name.
Ref<DefaultController> addNavigation(Scene& scene);

// "03_Home": the home menu with its six entries, the loading notice of the
// editor entry, the hint panel about the AR function and the (hidden) market
// finder panel, all wired to SceneController_03.
//
// The "Aktualisieren" entry uses press_Update: it runs the start-up check
// again, which is what a user pressing "update" expects. Press_Update (to the
// placeholder) stays a handler of the controller without a button.
class HomeScene {
public:
    static constexpr const char* kName = "03_Home";
    static constexpr const char* kLoadingText = "Editor wird geladen …";
    // The general navigation handler of the favourites entry.
    static constexpr const char* kFavoritenHandler = "goToFavoriten";
    // The catalogue's notices below the menu (see buildCatalogueNotice).
    static constexpr const char* kOfflineNotice = "OfflineHinweis";
    static constexpr const char* kRetryButton = "ErneutVersuchen";
    static constexpr const char* kFailureNotice = "LadefehlerHinweis";
    static constexpr const char* kUpToDateNotice = "AktuellHinweis";
    // "Hilfe" opens the editor's AR help over the menu; Press_Hilfe names its
    // button, close_Hilfe the shade and the close control.
    static constexpr const char* kHilfeName = "Hilfe";
    static constexpr const char* kHilfeCloseHandler = "close_Hilfe";
    static void build(Scene& scene);
};

}  // namespace korva
