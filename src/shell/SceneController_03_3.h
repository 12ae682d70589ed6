#pragma once
#include <string>

#include "platform/engine/Component.h"

namespace korva {

// Controller of the legal-pages scene "03.3_Rechtliches". Opening a page
// hands the address to the browser and leaves the app where it is.
class SceneController_03_3 : public Cloneable<SceneController_03_3> {
public:
    static constexpr const char* kDatenschutzPath = "/datenschutz";
    static constexpr const char* kAgbPath = "/agb";

    void OpenDatenschutz();
    void OpenAGB();
    void Close_Rechtliches();

    std::string typeName() const override { return "SceneController_03_3"; }

private:
    void openLegalPage(const std::string& handler, const char* path);
};

}  // namespace korva
