/*
 * Handles the presses of the home menu by switching scenes or by showing and hiding objects of its
 * own scene. All visibility changes go through setActive(), which tolerates empty references, and
 * all scene switches through switchTo().
 */
#include "SceneController_03.h"

#include "SceneNames.h"
#include "platform/engine/Engine.h"

namespace korva {

// Yields pointers to the fields, not copies, so remapReferences() can change the references
// themselves through the same list.
std::array<Ref<SceneObject>*, 6> SceneController_03::menu() { return {&_1, &_2, &_3, &_4, &_5, &_6}; }

void SceneController_03::setActive(const Ref<SceneObject>& object, bool active) {
    if (SceneObject* o = object.get()) o->setActive(active);
}

void SceneController_03::switchTo(const char* scene) { engine().loadScene(scene); }

void SceneController_03::Start() {
    setActive(_InfoLoadScene, false);
    for (Ref<SceneObject>* element : menu()) setActive(*element, true);
}

void SceneController_03::Press_Boden_verlegen() {
    for (Ref<SceneObject>* element : menu()) setActive(*element, false);
    setActive(_InfoLoadScene, true);
    switchTo(scenes::kEditor);
}

void SceneController_03::Press_Hilfe() { switchTo(scenes::kNichtImplementiert); }
void SceneController_03::Press_Rechtliches() { switchTo(scenes::kRechtliches); }
void SceneController_03::Press_Update() { switchTo(scenes::kNichtImplementiert); }
void SceneController_03::press_Update() { switchTo(scenes::kCheckData); }
void SceneController_03::Press_Heimwerkerblog() { switchTo(scenes::kHeimwerkerblog); }
void SceneController_03::press_AR_Icon() { setActive(HinweisFeld, true); }
void SceneController_03::press_HinweisFeld() { setActive(HinweisFeld, false); }
void SceneController_03::close_Hinweisfeld() { setActive(HinweisFeld, false); }
void SceneController_03::close_Marktfinden() { setActive(Marktfinden, false); }

// Makes a clone refer to its own copies of the objects. A new Ref field has to be added here or in
// menu(), or the clone would keep the original's reference.
void SceneController_03::remapReferences(const CloneMap& map) {
    map.remap(HinweisFeld);
    map.remap(Marktfinden);
    for (Ref<SceneObject>* element : menu()) map.remap(*element);
    map.remap(_InfoLoadScene);
}

}  // namespace korva
