/*
 * Turns a press of the screenshot button into a capture without controls in the picture. The press
 * only sets a flag; the next Update hides the controls, asks ScreenshotHandler for a capture and
 * starts a routine. That routine brings the controls back, waits until no picture is pending and
 * then shows the outcome from lastSaved().
 */
#include "Screenshot_Skript.h"

#include "ScreenshotHandler.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Text.h"

namespace korva {

std::array<SceneObject*, 9> Screenshot_Skript::controls() const {
    return {Zurueck.get(), Favorit.get(), Screenshot.get(), Erweitern.get(), Sperren.get(),
            Belaege.get(), Reset.get(),   Favoriten.get(),  Fragezeichen.get()};
}

// Several presses before the next Update collapse into one capture.
void Screenshot_Skript::makeScreenshot() { click = true; }

void Screenshot_Skript::Update() {
    if (!click) return;
    click = false;
    // The controls go first: the capture takes the camera's next drawing, which must find them
    // inactive.
    setOff();
    ScreenshotHandler::TakeScreenshot_Static();
    startRoutine(setAllOff());
}

void Screenshot_Skript::setOff() {
    Log::warning("SET ALL OFF!");
    for (SceneObject* o : controls())
        if (o) o->setActive(false);
}

void Screenshot_Skript::setAllOn() {
    Log::warning("SET ALL ON!");
    for (SceneObject* o : controls())
        if (o) o->setActive(true);
}

Routine Screenshot_Skript::setAllOff() {
    co_await Seconds{kControlsHiddenSeconds};
    setAllOn();
    // The picture may still be on its way into its file; the note tells what
    // became of it, so it waits for that.
    co_await WaitUntil{[] {
        ScreenshotHandler* handler = ScreenshotHandler::instance.get();
        return !handler || !handler->saving();
    }};
    showNote();
}

void Screenshot_Skript::showNote() {
    SceneObject* note = Hinweis.get();
    ScreenshotHandler* handler = ScreenshotHandler::instance.get();
    if (!note || !handler || !handler->lastSaved()) return;
    const auto& saved = *handler->lastSaved();
    // The text is looked up among inactive objects too, since the note is still hidden here.
    if (auto* text = note->getComponentInChildren<Text>(IncludeInactive::Yes))
        text->setText(saved.ok ? "Bild gespeichert: Screenshots/" + saved.name
                               : std::string("Bild konnte nicht gespeichert werden"));
    note->setActive(true);
    ++noteShown_;
    startRoutine(hideNoteLater());
}

Routine Screenshot_Skript::hideNoteLater() {
    // With notes at 0 s and 2 s, the first timer wakes at 3 s, finds 1 against 2 and leaves the
    // note up; the second hides it at 5 s.
    int mine = noteShown_;
    co_await Seconds{kNoteSeconds};
    if (mine != noteShown_) co_return;
    if (SceneObject* note = Hinweis.get()) note->setActive(false);
}

}  // namespace korva
