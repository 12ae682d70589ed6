#pragma once

namespace korva {

// Holds the lookup flag across the frame: the market finder button raises
// it, and GeoWebService takes it down when it starts the request on the next
// frame, so several presses before that frame make one request. Lives for
// the process, like the app state.
class WebServiceProvider {
public:
    static WebServiceProvider& Instance();

    bool getValues = false;

private:
    WebServiceProvider() = default;
};

}  // namespace korva
