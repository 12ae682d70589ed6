#pragma once

namespace korva {

class Scene;
class SceneObject;

// The one notice a run gives when the preferences store cannot keep what is
// written (a full disk, a store locked by another process): a card over the
// screen that any press closes. The store hands the notice out once, so the
// first screen that asks shows it and later ones do not.
class StorageNotice {
public:
    static constexpr const char* kName = "SpeicherHinweis";
    static constexpr const char* kDetail = "Änderungen gelten nur, bis die App beendet wird.";

    // Adds the card to `canvas` when the store has a notice to give.
    static void addIfDue(Scene& scene, SceneObject* canvas);
};

}  // namespace korva
