#pragma once

namespace korva {

// The help for the AR editor, word for word the same in the editor's hint
// cards and behind "Hilfe" on home: a person who read it at home finds the
// same steps again where they need them.
struct ArHilfe {
    static constexpr const char* kBodenFindenTitel = "So finden Sie den Boden";
    static constexpr const char* kBodenFindenText =
        "Halten Sie das Handy schräg nach unten und bewegen Sie es langsam, bis der Ring auf dem Boden liegt. "
        "Tippen Sie dann auf den Boden, um die Dielen dort zu platzieren.";
    static constexpr const char* kDielenTitel = "Dielen verlegen";
    static constexpr const char* kDielenText =
        "Bearbeiten: Tippen Sie auf ein leeres Feld, um eine Diele zu legen, und auf eine Diele, um sie wegzunehmen. "
        "Der Haken beendet das Bearbeiten.\nSperren: Die Fläche bleibt liegen und Sie können um sie herumgehen. "
        "Bewegen: Sie lässt sich wieder verschieben.\nBelag: einen anderen Bodenbelag wählen.";
};

}  // namespace korva
