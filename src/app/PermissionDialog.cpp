#include "PermissionDialog.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/device/Device.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "scenes/Style.h"

namespace korva {

using namespace style;

namespace {

constexpr glm::vec2 kCardSize{960.0f, 720.0f};

}  // namespace

PermissionDialog::Wording PermissionDialog::wordingFor(const std::string& permission) {
    if (permission == Device::kStoragePermission)
        return {"Speicherzugriff", "Korva speichert Katalogbilder und Bildschirmfotos auf diesem Gerät."};
    if (permission == Device::kLocationPermission)
        return {"Standort", "Korva nutzt Ihren Standort, um den nächsten Markt zu finden."};
    return {"Berechtigung", "Korva bittet um die Berechtigung „" + permission + "“."};
}

PermissionDialog& PermissionDialog::install(Engine& engine, DesktopDevice& device) {
    auto dialog = std::make_shared<PermissionDialog>(engine);
    engine.addSystem(dialog.get());
    device.setPermissionPrompt([dialog](const std::string& permission, DesktopDevice::PermissionAnswer answer) {
        dialog->ask(permission, std::move(answer));
    });
    return *dialog;
}

PermissionDialog::PermissionDialog(Engine& engine) : engine_(engine) {}

PermissionDialog::~PermissionDialog() {
    // The app tears the engine down before the device that holds us; only a
    // live engine still lists us.
    if (Engine::hasCurrent() && &Engine::current() == &engine_) engine_.removeSystem(this);
}

void PermissionDialog::ask(const std::string& permission, DesktopDevice::PermissionAnswer answer) {
    auto same = std::find_if(queue_.begin(), queue_.end(),
                             [&](const Request& r) { return r.permission == permission; });
    if (same != queue_.end()) {
        // Already on screen or in line: one answer serves both callers.
        auto first = std::move(same->answer);
        same->answer = [first = std::move(first), answer = std::move(answer)](bool granted) {
            if (first) first(granted);
            if (answer) answer(granted);
        };
        return;
    }
    queue_.push_back(Request{permission, std::move(answer)});
    if (queue_.size() == 1) showFront();
}

std::optional<std::string> PermissionDialog::showing() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.front().permission;
}

// A scene switch took the dialog with the old scene; the question is still
// open, so it comes back in the new one before anything there takes a press.
void PermissionDialog::sceneChanged(Engine&) { showFront(); }

// A scene may clear away objects it does not know; the question stays.
void PermissionDialog::beforeUpdate(Engine&) { showFront(); }

void PermissionDialog::showFront() {
    if (queue_.empty() || root_) return;
    build(queue_.front());
}

void PermissionDialog::build(const Request& request) {
    const Wording wording = wordingFor(request.permission);
    Scene& scene = engine_.scene();

    SceneObject* root = scene.create(kRootName);
    RectTransform::of(*root);
    root->addComponent<Canvas>()->sortOrder = kSortOrder;
    root_.reset(root);

    // The shade takes every press that misses the card: the scene behind
    // waits until the user has answered.
    SceneObject* shade = makePanel(root, "Berechtigung Schatten", Box::fill(), kShade);
    SceneObject* card = makePanel(shade, "Berechtigung Karte", Box::at({0.5f, 0.5f}, kCardSize), kSurface);
    makePanel(card, "Berechtigung Linie", Box::topStrip(8.0f), kAccent)->getComponent<Image>()->raycastTarget = false;
    makeLabel(card, kTitleName, wording.title, Box::topStrip(120.0f, kMargin, kMargin), kFontTitle);
    makeLabel(card, kTextName, wording.text, Box::topStrip(220.0f, kMargin + 140.0f, kMargin), kFontBody,
              TextAnchor::MiddleCenter, kTextMuted);

    const float buttonWidth = (kCardSize.x - 2 * kMargin - kGap) / 2;
    const float buttonY = -kCardSize.y / 2 + kMargin + kButtonHeight / 2;
    // The buttons may outlive us in a scene that is still up while the app
    // shuts down; a press then does nothing.
    std::weak_ptr<bool> alive = alive_;
    auto onAnswer = [this, alive](Answer answer) {
        return [this, alive, answer] {
            if (alive.lock()) answerFront(answer);
        };
    };
    makeButton(card, kDenyName, "Ablehnen", Icon::None, kDenyName, onAnswer(Answer::Deny),
               Box::at({0.5f, 0.5f}, {buttonWidth, kButtonHeight}, {-(buttonWidth + kGap) / 2, buttonY}),
               ButtonLook::Secondary);
    makeButton(card, kAllowName, "Erlauben", Icon::None, kAllowName, onAnswer(Answer::Allow),
               Box::at({0.5f, 0.5f}, {buttonWidth, kButtonHeight}, {(buttonWidth + kGap) / 2, buttonY}),
               ButtonLook::Primary);
}

void PermissionDialog::answerFront(Answer answer) {
    if (queue_.empty()) return;
    Request request = std::move(queue_.front());
    queue_.pop_front();
    const bool granted = answer == Answer::Allow;
    Log::info("Berechtigung " + request.permission + (granted ? ": erlaubt" : ": abgelehnt"));

    // Hidden at once, gone at the end of the frame; the next question in
    // line takes its place in the same frame.
    if (SceneObject* root = root_.get()) {
        root->setActive(false);
        root->destroy();
    }
    root_.reset();
    if (request.answer) request.answer(granted);
    showFront();
}

}  // namespace korva
