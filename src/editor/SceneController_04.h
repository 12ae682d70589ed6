#pragma once
#include <array>
#include <string>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "shell/SettingsProvider.h"

namespace korva {

class SceneObject;

// The editor scene controller on "04_SceneController": owns the mode, shows
// and hides the controls of plank editing, keeps the placement indicator to
// the mode DEFAULT, colours and toggles the favourite star of the current
// covering, opens and closes the favourites panel and the hints, and leaves
// or restarts the scene. Every mode change only raises Changes of the
// Bodenverlegung beside it; the planks follow on the next frame.
//
// The scene sets every object field; an unset one is skipped, never read.
class SceneController_04 : public Component {
public:
    static constexpr const char* kHomeScene = "03_Home";
    static constexpr const char* kEditorScene = "04_EditorScene";
    static constexpr const char* kSpriteBewegen = "btn_bewegen";
    static constexpr const char* kSpriteSperren = "btn_fixirt_1";
    static constexpr glm::vec4 kGreen{0.0f, 1.0f, 0.0f, 1.0f};

    SettingsProvider::State aktState = SettingsProvider::State::DEFAULT;
    Ref<SceneObject> PlaneFinder;
    Ref<SceneObject> Hinweise;
    Ref<SceneObject> HinweiseAllgemein;
    Ref<SceneObject> FavoriteStarButton;
    Ref<SceneObject> FavoritenMenu;
    Ref<SceneObject> Content;
    Ref<SceneObject> Fragezeichen;
    Ref<SceneObject> Belag;
    Ref<SceneObject> Erweitern;
    Ref<SceneObject> Sperren;
    Ref<SceneObject> Favoriten;
    Ref<SceneObject> Zurücksetzen;
    Ref<SceneObject> Zurück;
    Ref<SceneObject> Star;
    Ref<SceneObject> Screenshot;
    Ref<SceneObject> Hacken;
    // Shown with the tick while editing: takes back the last tap or fill.
    Ref<SceneObject> Rueckgaengig;
    // The toolbar's bar; while editing its controls go and it stays as the
    // backdrop of the undo control and the tick.
    Ref<SceneObject> Werkzeugleiste;
    // Asks before "Neu" throws away a laid floor; its buttons call
    // Verwerfen and Abbrechen.
    Ref<SceneObject> NeuDialog;

    void Start() override;
    void Update() override;

    void setWatch();
    void setPlace();
    void setEdit();
    void endEdit();
    void clickSchloss();
    void checkFavoriteStatus();
    void setAsFavorite();
    void openFavoriten();
    void closeFavoriten();
    void oeffneHinweise();
    void schließeHinweise();
    void goToHome();
    // Starts the editor anew; with more than the centre laid it asks first.
    void ResetEditorScene();
    void Verwerfen();
    void Abbrechen();

    // The grey of a star whose covering is not a favourite.
    glm::vec4 favGrau() const { return FavGrau; }
    // The indicator as last looked up; null before the plane finder had one.
    SceneObject* indikator() const { return Indikator.get(); }

    std::string typeName() const override { return "SceneController_04"; }

private:
    void setMode(SettingsProvider::State mode, const char* name);
    enum class Shown { No, Yes };
    void showMainControls(Shown shown);
    std::array<SceneObject*, 9> mainControls() const;
    SceneObject* lookUpIndikator() const;
    void loadFavourites();
    bool patchPlaced() const;

    Ref<SceneObject> Indikator;
    glm::vec4 FavGrau{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};
};

}  // namespace korva
