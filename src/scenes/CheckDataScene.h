#pragma once

namespace korva {

class Scene;

// "01_CheckData": the start-up check with its quiet waiting screen and the
// hidden yes/no panel "CheckbockLoadNewData", whose buttons "Checkbox_Ja" and
// "Checkbox_Nein" are bound to the handlers of the same names.
class CheckDataScene {
public:
    static constexpr const char* kName = "01_CheckData";
    static constexpr const char* kQuestion = "Neue Bodenbeläge verfügbar. Jetzt herunterladen?";
    static constexpr const char* kYesLabel = "Ja, laden";
    static constexpr const char* kNoLabel = "Später";

    static void build(Scene& scene);
};

}  // namespace korva
