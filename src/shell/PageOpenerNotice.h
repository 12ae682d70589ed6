#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"

namespace korva {

class Device;
class SceneObject;

// Tells the person when a page did not open (no browser, an opener that
// gave up, an address the installation got wrong): a card at the bottom of
// the screen with "Die Seite konnte nicht geöffnet werden.", the address,
// so it can be typed elsewhere, and "OK". Without it a press on a link would
// simply do nothing.
//
// The card belongs to the scene it is shown in; a failure that arrives
// after a switch (an opener that gives up late) shows in the new scene.
//
//   PageOpenerNotice::install(engine, device);
class PageOpenerNotice : public EngineSystem {
public:
    static constexpr const char* kMessage = "Die Seite konnte nicht geöffnet werden.";
    static constexpr const char* kRootName = "Seitenhinweis";
    static constexpr const char* kTextName = "Seitenhinweis Text";
    static constexpr const char* kAddressName = "Seitenhinweis Adresse";
    static constexpr const char* kCloseName = "Seitenhinweis OK";
    static constexpr const char* kCloseHandler = "schliesseSeitenhinweis";
    // Below the permission dialog, above every scene's own canvas.
    static constexpr int kSortOrder = 900;

    // Adds a notice to the engine's systems and makes it the device's
    // failure handler, which keeps it alive as long as the device.
    static PageOpenerNotice& install(Engine& engine, Device& device);

    explicit PageOpenerNotice(Engine& engine);
    ~PageOpenerNotice() override;
    PageOpenerNotice(const PageOpenerNotice&) = delete;
    PageOpenerNotice& operator=(const PageOpenerNotice&) = delete;

    // A newer failure replaces the one on screen.
    void show(const std::string& address);
    void close();
    // The address on screen or about to be shown.
    const std::optional<std::string>& showing() const { return address_; }

    void beforeUpdate(Engine& engine) override;
    void sceneChanged(Engine& engine) override;

private:
    void build();
    void removeCard();

    Engine& engine_;
    std::optional<std::string> address_;
    Ref<SceneObject> root_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace korva
