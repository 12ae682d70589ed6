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
        "Mit einem Finger verschieben Sie die Fläche, mit zwei Fingern drehen Sie sie und ändern die Größe.\n"
        "Bearbeiten: Ein Tipp auf ein Feld legt eine Diele oder nimmt sie weg, ein Zug über den Boden legt eine "
        "ganze Fläche. Rückgängig nimmt den letzten Schritt zurück.\n"
        "Sperren: Die Fläche bleibt liegen. Bewegen: Sie lässt sich wieder verschieben.\n"
        "Belag: einen anderen Bodenbelag wählen.";
};

}  // namespace korva
