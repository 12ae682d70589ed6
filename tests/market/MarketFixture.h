#pragma once
// A real engine on the virtual clock with the real HTTP client, the scripted
// device and a small result view: the view object, its three texts and the
// GeoWebService, wired as the home scene wires them. The services it talks
// to are real servers on loopback (the stand-in program or a test server).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "market/GeoWebService.h"
#include "market/GoogleApi.h"
#include "market/WebServiceProvider.h"
#include "platform/device/DeviceSystem.h"
#include "platform/device/ScriptedDevice.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/HttpClient.h"
#include "platform/settings/Settings.h"
#include "platform/ui/Button.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"

namespace korva::test {

class MarketFixture : public ::testing::Test {
protected:
    MarketFixture() : deviceTick_(device) {
        Log::setSink(nullptr);
        Log::clear();
        WebServiceProvider::Instance().getValues = false;
        // The person has said yes; the consent tests take it back.
        device.setPermission(Device::kLocationPermission, PermissionState::Granted);
        engine.services().device = &device;
        engine.services().http = &http;
        engine.addSystem(&http);
        engine.addSystem(&deviceTick_);
    }
    ~MarketFixture() override { WebServiceProvider::Instance().getValues = false; }

    // Builds the view and starts the scene (one frame).
    void startScene(const std::string& serviceUrl, const std::string& user = "", const std::string& password = "") {
        engine.registerScene("03_Home", [=, this](Scene& scene) {
            SceneObject* view = scene.create("Marktfinden");
            name = scene.create("Marktname", view)->addComponent<Text>();
            km = scene.create("Kilometer", view)->addComponent<Text>();
            note = scene.create("Hinweis", view)->addComponent<Text>();
            page = scene.create("Marktseite", view)->addComponent<Button>();
            service = scene.create("GeoWebService")->addComponent<GeoWebService>();
            service->url = serviceUrl;
            service->user = user;
            service->password = password;
            service->defaultURL = "http://127.0.0.1:1/markt/seite";
            service->marktuebersichtURL = "http://127.0.0.1:1/maerkte";
            service->abfrageView.reset(view);
            service->marktname.reset(name);
            service->kilometer.reset(km);
            service->hinweis.reset(note);
            service->marktseite.reset(page);
            if (withMap) {
                SceneObject* mapObject = scene.create("Karte", view);
                map = mapObject->addComponent<RawImage>();
                service->karte.reset(mapObject->addComponent<GoogleApi>());
            }
            viewObject = view;
        });
        engine.loadScene("03_Home");
        engine.step();
    }

    void press() { WebServiceProvider::Instance().getValues = true; }
    double now() const { return engine.clock().time(); }

    // Steps frames until `holds`, for at most `seconds` of real time.
    bool runUntil(const std::function<bool()>& holds, double seconds = 15) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!holds()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine.step();
        }
        return true;
    }
    // Steps frames until the engine's clock reaches `time` (virtual seconds).
    void runTo(double time) {
        while (engine.clock().time() < time - 1e-9) engine.step();
    }
    // Until no transfer runs and every routine of the lookup has ended.
    // A press shows from the next frame on, so at least one frame runs.
    bool settle(double seconds = 15) {
        engine.step();
        return runUntil([&] { return http.activeTransfers() == 0 && service->runningRoutines() == 0; }, seconds);
    }
    bool viewShown() const { return viewObject->activeSelf(); }

    Engine engine;
    ScriptedDevice device;
    HttpClient http;
    bool withMap = false;
    SceneObject* viewObject = nullptr;
    Text* name = nullptr;
    Text* km = nullptr;
    Text* note = nullptr;
    Button* page = nullptr;  // "Zum Markt"
    RawImage* map = nullptr;
    GeoWebService* service = nullptr;

private:
    DeviceSystem deviceTick_;
};

inline bool logged(const std::string& text) {
    for (const LogLine& line : Log::all())
        if (line.text.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace korva::test
