#pragma once
#include <functional>
#include <string>

namespace korva {

class Scene;
class SceneObject;
class SceneController_04;
class Bodenverlegung;

// The objects of "04_EditorScene" that other parts of the app build on. All
// are set (never null) when an extension runs.
struct EditorSceneParts {
    // Screen-space canvas that holds every control and panel below.
    SceneObject* canvas = nullptr;
    // The editor's controls (toolbar, side column, tick); a screenshot hides
    // this object for one frame to keep the controls out of the picture.
    SceneObject* controls = nullptr;
    // "04_SceneController" with its SceneController_04 and Bodenverlegung.
    SceneObject* controllerObject = nullptr;
    SceneController_04* controller = nullptr;
    Bodenverlegung* floor = nullptr;
    // The plank plane (tag "DefaultPlane"); the plank template "x_x" is its
    // child. Floor placement moves this plane onto the detected floor.
    SceneObject* plane = nullptr;
    // Perspective camera tagged "MainCamera". Without an AR layer it looks
    // down at the patch from about 1.4 m; the AR layer may drive it.
    SceneObject* camera = nullptr;
    // "PlaneFinder": its first child's first child is the placement
    // indicator (a ring on the floor), which the controller shows only in
    // DEFAULT. An AR layer may move or replace the child, keeping that shape.
    SceneObject* planeFinder = nullptr;
    SceneObject* indicator = nullptr;
    // Favourites panel "FavoritenMenu" (hidden at start) and its scroll
    // container "Content", whose parent is the scrolled element of size
    // (0, 2000). Fill "Content" with one cell per favourite.
    SceneObject* favoritenMenu = nullptr;
    SceneObject* favoritenContent = nullptr;
    // Its note for an empty list, hidden; the panel shows it when it opens
    // with no favourite.
    SceneObject* favoritenLeer = nullptr;
    // The covering chooser: the category panel "Kategorie_Content", which
    // the "Belag" button shows through Bodenverlegung::SwitchToBodenbelaege,
    // and the covering panel "Belag_Content". Both hidden at start and empty:
    // the browser fills them.
    SceneObject* kategorieContent = nullptr;
    SceneObject* belagContent = nullptr;
    // The "Screenshot" button. It has no click listener of its own; the
    // screenshot extension adds one.
    SceneObject* screenshotButton = nullptr;
};

// A function that adds to the editor scene after the builder made its own
// objects: the AR layer (floor placement, camera, plane finder), the
// screenshot capture and the browser panels plug in this way, so none of
// them edits the editor scene's builder.
using EditorSceneExtension = std::function<void(Scene&, EditorSceneParts&)>;

// Registers an extension under a key. Registering the same key again
// replaces the earlier function, so registering at every app or test start
// is harmless. Extensions run in the order their keys were first added, on
// every build of the editor scene. Main thread only.
void addEditorSceneExtension(const std::string& key, EditorSceneExtension extension);
void removeEditorSceneExtension(const std::string& key);

// "04_EditorScene": the floor editor over the camera view.
class EditorScene {
public:
    static constexpr const char* kName = "04_EditorScene";
    static constexpr const char* kControllerName = "04_SceneController";
    static constexpr const char* kFavouritesEmptyText =
        "Noch keine Favoriten.\nMarkieren Sie einen Bodenbelag mit dem Stern.";

    // Builds the scene, then runs every registered extension.
    static void build(Scene& scene);
    // The same objects without the extensions, for tests of the editor alone.
    static EditorSceneParts buildOwnParts(Scene& scene);
};

}  // namespace korva
