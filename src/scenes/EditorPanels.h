#pragma once
#include <functional>
#include <string>

namespace korva {

class Scene;
class SceneObject;
class DefaultController;
class ShowKategorien;
class ShowBodenbelaege;
class FavoritenController;
struct EditorSceneParts;

// The browser's part of "04_EditorScene": the category and covering panels
// of the covering chooser and the favourites panel's grid, added through
// the editor scene's extension hook.
class EditorPanels {
public:
    static constexpr const char* kExtensionKey = "browser";
    static constexpr const char* kBrowserObject = "KategorieController";

    // The chooser's controllers and the objects the scenes need again.
    struct Chooser {
        DefaultController* categories = nullptr;
        ShowKategorien* categoryGrid = nullptr;
        ShowBodenbelaege* coverings = nullptr;
        SceneObject* infoText = nullptr;
    };
    // How the category panel is left: in the editor it closes over the
    // camera view, in "04.1_Kategorien" it goes home.
    struct Exit {
        std::string handler;
        std::function<void()> action;
    };

    // Safe to call at every start: registering again replaces the hook.
    static void registerExtension();
    static void extend(Scene& scene, EditorSceneParts& parts);

    // Fills two empty full-screen panels: Kategorie_Content with its header,
    // the current covering and the category grid; Belag_Content with the
    // layout the covering grid finds by child index (child 1 / 0 / 0 / 1).
    static Chooser buildChooser(Scene& scene, SceneObject& kategorieContent, SceneObject& belagContent,
                                const Exit& categoryExit);
};

}  // namespace korva
