#pragma once
#include "platform/engine/Component.h"

namespace korva {

// Sits on the home menu's market finder button.
class MarketFinderButtonScript : public Cloneable<MarketFinderButtonScript> {
public:
    // Asks for the location permission when it is not granted (without
    // waiting for the answer) and raises the lookup flag; the request goes out
    // from GeoWebService's next per-frame step.
    void myClickListener();

    std::string typeName() const override { return "MarketFinderButtonScript"; }
};

}  // namespace korva
