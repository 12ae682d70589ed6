/*
 * Shows a card with the address of a page that did not open, until the person confirms it. The
 * pending address drives everything: show() sets it, close() clears it, and build() runs from
 * show(), each update and each scene change but acts only while an address is pending and no card
 * exists. A card lost with its scene can therefore be rebuilt from the address alone.
 */
#include "PageOpenerNotice.h"

#include "platform/device/Device.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Assets.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace korva {
namespace {

// The app's palette and font as the scenes use them; this layer may not
// reach up to the scenes' style, so the few values it needs are here.
constexpr glm::vec4 kCard{1.0f, 1.0f, 1.0f, 1.0f};
constexpr glm::vec4 kText{46.0f / 255, 48.0f / 255, 51.0f / 255, 1.0f};
constexpr glm::vec4 kMuted{108.0f / 255, 110.0f / 255, 114.0f / 255, 1.0f};
constexpr glm::vec4 kAccent{232.0f / 255, 113.0f / 255, 10.0f / 255, 1.0f};
constexpr glm::vec4 kOnAccent{1.0f, 1.0f, 1.0f, 1.0f};
constexpr const char* kFont = "Fonts/OpenSans-Bold";
constexpr float kCardHeight = 520.0f;
constexpr float kMargin = 60.0f;

// Where the two anchors differ on an axis, the size is relative to the anchored span: the card's
// width of -2 * 60 = -120 leaves 60 free on each side.
void rect(SceneObject& o, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot, glm::vec2 size,
          glm::vec2 position) {
    auto& r = RectTransform::of(o);
    r.setAnchors(anchorMin, anchorMax);
    r.setPivot(pivot);
    r.setSizeDelta(size);
    r.setAnchoredPosition(position);
}

// Labels take no raycasts, so the "OK" text does not catch a press meant for the button under it.
Text* label(SceneObject* parent, const std::string& name, const std::string& content, int size,
            const glm::vec4& color) {
    SceneObject* o = parent->scene().create(name, parent);
    auto* text = o->addComponent<Text>();
    text->setText(content);
    text->setFontSize(size);
    text->setAlignment(TextAnchor::MiddleCenter);
    text->setBestFit(24);
    text->color = color;
    text->raycastTarget = false;
    if (Assets* assets = parent->scene().engine().services().assets)
        if (FontPtr font = assets->font(kFont)) text->setFont(font);
    return text;
}

}  // namespace

// The handler's shared_ptr owns the notice while the engine gets only a raw pointer, so the
// returned reference lasts no longer than the handler.
PageOpenerNotice& PageOpenerNotice::install(Engine& engine, Device& device) {
    auto notice = std::make_shared<PageOpenerNotice>(engine);
    engine.addSystem(notice.get());
    device.setOpenFailureHandler([notice](const std::string& url) { notice->show(url); });
    return *notice;
}

PageOpenerNotice::PageOpenerNotice(Engine& engine) : engine_(engine) {}

// Comparing addresses does not touch engine_, which may already be gone; only the engine that is
// still current is asked to drop the pointer.
PageOpenerNotice::~PageOpenerNotice() {
    // The app tears the engine down before the device that holds us.
    if (Engine::hasCurrent() && &Engine::current() == &engine_) engine_.removeSystem(this);
}

// The old card has to go first, because build() returns at once while root_ is set and the
// previous address would stay on screen.
void PageOpenerNotice::show(const std::string& address) {
    Log::info(std::string(kMessage) + " " + address);
    removeCard();
    address_ = address;
    build();
}

// Removing the card alone would not be enough: with an address still pending, the next
// beforeUpdate() would build it again.
void PageOpenerNotice::close() {
    address_.reset();
    removeCard();
}

// A switch took the card with the old scene; a message the person has not
// confirmed comes back in the new one.
void PageOpenerNotice::sceneChanged(Engine&) { build(); }
void PageOpenerNotice::beforeUpdate(Engine&) { build(); }

void PageOpenerNotice::removeCard() {
    if (SceneObject* root = root_.get()) {
        // Switched off first, so that hiding the card does not depend on when destroy() takes
        // effect.
        root->setActive(false);
        root->destroy();
    }
    root_.reset();
}

void PageOpenerNotice::build() {
    if (!address_ || root_) return;
    Scene& scene = engine_.scene();
    SceneObject* root = scene.create(kRootName);
    RectTransform::of(*root);
    root->addComponent<Canvas>()->sortOrder = kSortOrder;
    root_.reset(root);

    SceneObject* card = scene.create("Seitenhinweis Karte", root);
    rect(*card, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 0.0f}, {-2 * kMargin, kCardHeight}, {0.0f, kMargin});
    card->addComponent<Image>()->color = kCard;

    SceneObject* line = scene.create("Seitenhinweis Linie", card);
    rect(*line, {0.0f, 1.0f}, {1.0f, 1.0f}, {0.5f, 1.0f}, {0.0f, 8.0f}, {0.0f, 0.0f});
    auto* lineImage = line->addComponent<Image>();
    lineImage->color = kAccent;
    lineImage->raycastTarget = false;

    Text* message = label(card, kTextName, kMessage, 48, kText);
    rect(message->object(), {0.0f, 1.0f}, {1.0f, 1.0f}, {0.5f, 1.0f}, {-2 * kMargin, 120.0f}, {0.0f, -40.0f});
    // An empty address still counts as pending, unlike no address at all: a missing setting is
    // reported as "" and must show the card too.
    Text* address = label(card, kAddressName, address_->empty() ? "(keine Adresse)" : *address_, 36, kMuted);
    address->setWrap(TextWrap::Wrap);
    // Measured from the top of the 520 high card, the message takes 40 to 160, the address 165 to
    // 295 and the button 312 to 480; a taller text box would run into the button.
    rect(address->object(), {0.0f, 1.0f}, {1.0f, 1.0f}, {0.5f, 1.0f}, {-2 * kMargin, 130.0f}, {0.0f, -165.0f});

    SceneObject* ok = scene.create(kCloseName, card);
    rect(*ok, {0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.0f}, {360.0f, 168.0f}, {0.0f, 40.0f});
    auto* face = ok->addComponent<Image>();
    face->color = kAccent;
    auto* button = ok->addComponent<Button>();
    button->targetGraphic = face;
    // The flag expires with the notice, so a button that outlives it does not call close() on a
    // destroyed object.
    std::weak_ptr<bool> alive = alive_;
    button->onClick.addListener(kCloseHandler, [this, alive] {
        if (alive.lock()) close();
    });
    Text* okText = label(ok, kCloseName + std::string(" Text"), "OK", 50, kOnAccent);
    rect(okText->object(), {0.0f, 0.0f}, {1.0f, 1.0f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f});
}

}  // namespace korva
