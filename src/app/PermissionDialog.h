#pragma once
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/device/DesktopDevice.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"

namespace korva {

class SceneObject;

// The window build's answer to a permission request: a modal card of our own
// over the current scene that says what the app wants and why, with
// "Erlauben" and "Ablehnen". The request itself never waits; the device
// learns the answer when the user presses a button, and components see it in
// their later queries.
//
// Scene switches: the dialog is a canvas in front of everything else, and
// since every object dies with its scene, it is built again in each new scene
// until the user has answered. So a switch (the start-up check moving on to
// the home scene, say) never swallows a question, and never answers one on
// the user's behalf.
//
// One dialog at a time: requests for other permissions wait in line and
// follow in the order they came. Remembering the answers is the device's
// part (it keeps them in the preferences), so the dialog only comes up when
// the device really asks: once, or again when the person presses a control
// that needs a permission they refused.
//
//   auto dialog = PermissionDialog::install(engine, desktopDevice);
class PermissionDialog : public EngineSystem {
public:
    static constexpr const char* kRootName = "Berechtigungsdialog";
    static constexpr const char* kTitleName = "Berechtigung Titel";
    static constexpr const char* kTextName = "Berechtigung Text";
    static constexpr const char* kAllowName = "Erlauben";
    static constexpr const char* kDenyName = "Ablehnen";
    // In front of every canvas a scene builds (they keep the default 0).
    static constexpr int kSortOrder = 1000;

    struct Wording {
        std::string title;
        std::string text;
    };
    // What the dialog says for a permission; a name the app does not know
    // gets a plain text that names it.
    static Wording wordingFor(const std::string& permission);

    // Adds a dialog to the engine's systems and makes it the device's prompt.
    // The prompt holds the dialog, so it lives as long as the device; the
    // device must not outlive the engine by more than its own teardown (the
    // app destroys the engine first).
    static PermissionDialog& install(Engine& engine, DesktopDevice& device);

    explicit PermissionDialog(Engine& engine);
    ~PermissionDialog() override;
    PermissionDialog(const PermissionDialog&) = delete;
    PermissionDialog& operator=(const PermissionDialog&) = delete;

    // The prompt: shows the dialog, or queues the request behind the open one.
    void ask(const std::string& permission, DesktopDevice::PermissionAnswer answer);

    // The permission the open dialog asks for, if any.
    std::optional<std::string> showing() const;
    // Requests waiting behind the open dialog.
    std::size_t waiting() const { return queue_.empty() ? 0 : queue_.size() - 1; }

    void beforeUpdate(Engine& engine) override;
    void sceneChanged(Engine& engine) override;

private:
    enum class Answer { Allow, Deny };
    struct Request {
        std::string permission;
        DesktopDevice::PermissionAnswer answer;
    };

    void showFront();
    void build(const Request& request);
    void answerFront(Answer answer);

    Engine& engine_;
    std::deque<Request> queue_;  // front: the one on screen
    Ref<SceneObject> root_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace korva
