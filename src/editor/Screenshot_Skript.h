#pragma once
#include <array>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"

namespace korva {

class SceneObject;

// The screenshot button: hides the editor's nine main controls, has the
// capturing camera take its next frame, and shows the controls again one
// second later, with a short note saying where the picture went.
class Screenshot_Skript : public Component {
public:
    static constexpr double kControlsHiddenSeconds = 1.0;
    static constexpr double kNoteSeconds = 3.0;

    Ref<SceneObject> Zurueck;
    Ref<SceneObject> Favorit;
    Ref<SceneObject> Screenshot;
    Ref<SceneObject> Erweitern;
    Ref<SceneObject> Sperren;
    Ref<SceneObject> Belaege;
    Ref<SceneObject> Reset;
    Ref<SceneObject> Favoriten;
    Ref<SceneObject> Fragezeichen;
    // The note after a capture (a text on it or below it); hidden in between.
    Ref<SceneObject> Hinweis;

    void makeScreenshot();
    void setOff();
    void setAllOn();
    Routine setAllOff();

    void Update() override;

    std::string typeName() const override { return "Screenshot_Skript"; }

private:
    std::array<SceneObject*, 9> controls() const;
    void showNote();
    Routine hideNoteLater();

    bool click = false;
    int noteShown_ = 0;  // counts notes, so an older one's timer leaves a newer one up
};

}  // namespace korva
