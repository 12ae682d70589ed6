/*
 * Drives a Button and a Toggle with simulated touches and mouse events, and checks when a press
 * counts as a click, which element receives it and how listeners are called. Input is first
 * recorded on the input object and then played through the UI by engine.step(), so a test must
 * step before it reads the result. Most outcomes are read from one click counter, raised by the
 * listener that SetUp adds.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Toggle.h"

using namespace korva;
using korva::test::UiFixture;

class ButtonTest : public UiFixture {
protected:
    void SetUp() override {
        // Fills the whole canvas behind the button, so a tap that misses the button still lands on
        // an element.
        image("Back", canvasObject, {540, 960}, {1080, 1920});
        // Position is the centre: the button covers x 340..740 and y 200..400, which the tap
        // points below rely on.
        Image* face = image("Hilfe", canvasObject, {540, 300}, {400, 200});
        button = face->object().addComponent<Button>();
        button->onClick.addListener("Press_Hilfe", [this] { ++clicks; });
        engine.step();  // Awake/Start
    }
    // Down, move and up each get a frame of their own. With equal points the move is left out, so
    // that tap is two frames long.
    void tap(glm::vec2 down, glm::vec2 up) {
        input.touchDown(0, down);
        engine.step();
        if (up != down) {
            input.touchMove(0, up);
            engine.step();
        }
        input.touchUp(0, up);
        engine.step();
    }

    Button* button = nullptr;
    int clicks = 0;
};

TEST_F(ButtonTest, ListenersRunInOrderAddedAndCarryHandlerNames) {
    std::vector<std::string> trace;
    // Drops the counting listener from SetUp, which bears the same name as one added below.
    button->onClick.removeAllListeners();
    button->onClick.addListener("Press_Boden_verlegen", [&] { trace.push_back("first"); });
    button->onClick.addListener([&] { trace.push_back("second"); });
    button->onClick.addListener("Press_Hilfe", [&] {
        trace.push_back("third");
        // Added while running: heard from the next click on.
        button->onClick.addListener("late", [&] { trace.push_back("late"); });
    });
    // Calls the listeners directly, without input or a frame; the result tells whether the button
    // accepted the press.
    EXPECT_TRUE(button->press());
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "second", "third"}));
    // A listener added without a name keeps its place in the list as an empty string, and "late"
    // is listed although it has not run yet.
    EXPECT_EQ(button->onClick.listenerNames(), (std::vector<std::string>{"Press_Boden_verlegen", "", "Press_Hilfe", "late"}));

    EXPECT_EQ(UiSystem::findButtonWithHandler(scene(), "Press_Hilfe"), button);
    EXPECT_EQ(UiSystem::findButtonWithHandler(scene(), "Press_Favoriten"), nullptr);
    button->object().setActive(false);
    EXPECT_EQ(UiSystem::findButtonWithHandler(scene(), "Press_Hilfe"), nullptr) << "hidden buttons are not offered";
}

TEST_F(ButtonTest, ThrowingListenerIsLoggedAndTheOthersStillRun) {
    button->onClick.addListener("Kaputt", [] { throw std::runtime_error("boom"); });
    button->onClick.addListener([this] { clicks += 10; });
    EXPECT_TRUE(button->press());
    // 1 from the listener in SetUp plus 10 from the one added after the throwing one, so the
    // exception stopped neither.
    EXPECT_EQ(clicks, 11);
    EXPECT_TRUE(Log::contains("Kaputt"));
    EXPECT_EQ(Log::errorCount(), 1u);
}

TEST_F(ButtonTest, NotInteractableButtonIgnoresPressesAndLooksDisabled) {
    button->interactable = false;
    EXPECT_FALSE(button->press());
    tap({540, 300}, {540, 300});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button->object().getComponent<Image>()->stateTint, button->tints.disabled);

    button->interactable = true;
    // The button's own flag is on again, so the refusal below can come from the group alone.
    button->object().addComponent<CanvasGroup>()->interactable = false;
    EXPECT_FALSE(button->press()) << "a group above can switch controls off";
}

TEST_F(ButtonTest, TouchDownAndUpOverTheButtonClicksOnce) {
    input.touchDown(0, {540, 300});
    engine.step();
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(button->object().getComponent<Image>()->stateTint, button->tints.pressed);
    EXPECT_TRUE(ui.isPointerOverUiElement(0));
    EXPECT_EQ(clicks, 0) << "no click before the release";
    input.touchUp(0, {545, 305});  // a little wobble is still a click
    engine.step();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->isPressed());
    // A further frame without new input must not deliver the same click twice.
    engine.step();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, PressAndReleaseMustBeOnTheSameButtonWithoutALongDrag) {
    tap({540, 300}, {540, 900});  // released off the button
    EXPECT_EQ(clicks, 0);
    tap({540, 900}, {540, 300});  // pressed off, released on it
    EXPECT_EQ(clicks, 0);
    // Dragged away and back: a long drag is no click.
    input.touchDown(0, {400, 300});
    engine.step();
    input.touchMove(0, {400, 700});
    engine.step();
    // The finger ends exactly where it started, so comparing only the press and release points
    // would wrongly see a click here.
    input.touchMove(0, {400, 300});
    engine.step();
    input.touchUp(0, {400, 300});
    engine.step();
    EXPECT_EQ(clicks, 0);
    // Off centre but inside the button. It also shows that the cancelled drag leaves nothing
    // behind that blocks the next click.
    tap({700, 250}, {700, 250});
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, ElementInFrontTakesTheTouch) {
    // Covers x 490..590 and y 250..350. It is a sibling, not a child, so the touch it takes is not
    // handed on to the button.
    image("Overlay", canvasObject, {540, 300}, {100, 100});  // a later sibling over the button's middle
    tap({540, 300}, {540, 300});
    EXPECT_EQ(clicks, 0);
    tap({400, 300}, {400, 300});  // beside the overlay, still on the button
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, CaptionOverTheButtonPassesTheClickUp) {
    // Child positions count from the parent's corner: (200, 100) is the middle of the 400 x 200
    // button, hence (540, 300) on screen.
    image("Caption", &button->object(), {200, 100}, {300, 80});  // child, drawn over the button
    tap({540, 300}, {540, 300});
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, PointerOverTest) {
    EXPECT_FALSE(ui.isPointerOverUiElement()) << "no finger down, mouse never used";
    // The background covers the full canvas and must go, or no point would be free of UI.
    scene().find("Back")->setActive(false);
    input.touchDown(3, {100, 1500});  // nothing there now
    engine.step();
    EXPECT_FALSE(ui.isPointerOverUiElement(3));
    EXPECT_FALSE(ui.isPointerOverUiElement());
    input.touchMove(3, {540, 300});
    engine.step();
    EXPECT_TRUE(ui.isPointerOverUiElement(3));
    // Without an id the question is not tied to one pointer: here the finger makes it true,
    // further down the mouse does.
    EXPECT_TRUE(ui.isPointerOverUiElement());
    EXPECT_FALSE(ui.isPointerOverUiElement(4)) << "no such finger";
    input.touchUp(3, {540, 300});
    engine.step();
    engine.step();
    EXPECT_FALSE(ui.isPointerOverUiElement());
    input.mouseMove({540, 300});
    engine.step();
    EXPECT_TRUE(ui.isPointerOverUiElement(kMousePointerId));
    EXPECT_TRUE(ui.isPointerOverUiElement());
    EXPECT_EQ(button->object().getComponent<Image>()->stateTint, button->tints.highlighted);
}

TEST_F(ButtonTest, MouseClicksLikeAFinger) {
    input.mouseMove({540, 300});
    input.mouseButton(0, true);
    engine.step();
    input.mouseButton(0, false);
    engine.step();
    EXPECT_EQ(clicks, 1);
    // In this mode the mouse still exists as a pointer, but the same press and release as above
    // add no click.
    ui.events().mouseMode = MouseMode::HoverOnly;
    input.mouseButton(0, true);
    engine.step();
    input.mouseButton(0, false);
    engine.step();
    EXPECT_EQ(clicks, 1) << "the window turns mouse presses into touches itself";
}

TEST_F(ButtonTest, ClickThatDestroysTheButtonIsSafe) {
    // Runs after the counting listener, so the click is counted before the button destroys its own
    // object in the middle of the call.
    button->onClick.addListener([this] { button->object().destroy(); });
    tap({540, 300}, {540, 300});
    EXPECT_EQ(clicks, 1);
    // Only the counter is read after this tap; the button pointer must not be used any more.
    tap({540, 300}, {540, 300});
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, ToggleFlipsAndReportsItsValue) {
    Image* box = image("Box", canvasObject, {540, 1500}, {100, 100});
    Image* check = image("Check", &box->object(), {50, 50}, {60, 60});
    // The check mark lies over the middle of the box, where the taps land; as a non-target it
    // leaves them to the box.
    check->raycastTarget = false;
    auto* toggle = box->object().addComponent<Toggle>();
    toggle->graphic = check;
    std::vector<bool> heard;
    toggle->onValueChanged.addListener("Press_Toggle", [&](bool on) { heard.push_back(on); });
    engine.step();
    EXPECT_FALSE(check->enabled()) << "off at first: no check mark";

    tap({540, 1500}, {540, 1500});
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(check->enabled());
    tap({540, 1500}, {540, 1500});
    EXPECT_FALSE(toggle->isOn());
    // Changes the value silently. The next call then finds it already set, so the list holds just
    // the two taps, while the check mark still follows.
    toggle->setIsOn(true, Notify::No);
    toggle->setIsOn(true);  // no change, no call
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    EXPECT_TRUE(check->enabled());
}
