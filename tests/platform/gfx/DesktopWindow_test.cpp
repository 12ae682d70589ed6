/*
 * Drives a real desktop window with made-up SDL events and checks what reaches the input, the
 * engine and the renderer. An event is pushed onto SDL's queue, pumpEvents takes it from there,
 * and the input shows it after applyEvents. Tests that step the engine leave that last part to the
 * input, which is registered as a system. Events pushed but not yet pumped are invisible to the
 * checks, so the order push, pump, apply or step matters throughout.
 */
#include "platform/gfx/DesktopWindow.h"

#include <gtest/gtest.h>

#include "GfxTestSupport.h"
#include "platform/engine/Log.h"
#include "platform/gfx/Camera.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PressSystem.h"

using namespace korva;

namespace {

// Counts the presses that reach its object, so a test can tell one press from a repeated one.
struct PressCounter : Cloneable<PressCounter> {
    int presses = 0;
    void OnMouseDown() override { ++presses; }
};

// Runs on SDL's offscreen video driver (set by the test environment), so the
// real window, GL context and SDL event queue are used without a display.
class DesktopWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        test::useBuildShaderCache();
        // The 0 keeps a driver already set in the environment. It has to be set before the window
        // is created, since SDL chooses its video driver when video starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window = DesktopWindow::create("Korva test", {120, 200});
        ASSERT_NE(window, nullptr) << "no window on SDL's offscreen driver";
        engine.setScreenSize(window->size());
        engine.setInput(&input);
        engine.addSystem(&input);
        engine.addSystem(&press);
        engine.addSystem(&window->renderer());
        // Creating the window may queue events of its own; dropped here, they cannot mix with
        // those a test pushes.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        // The window is declared last and so destroyed before the engine, which must let go of the
        // window's renderer first. The check is needed because TearDown also runs after SetUp
        // failed to create a window.
        if (window) engine.removeSystem(&window->renderer());
    }
    // SDL copies the event, so a local one will do. A failed assertion leaves this helper but not
    // the test that called it.
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // Positions are SDL's, counted from the top left. The window id stays 0, so the tests count on
    // button events being taken without one.
    SDL_Event mouseButton(Uint32 type, Uint8 button, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    SDL_Event key(Uint32 type, SDL_Keycode sym, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat ? 1 : 0;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        return e;
    }

    Engine engine{ClockMode::Virtual, {120, 200}};
    Input input;
    PressSystem press;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F(DesktopWindowTest, LeftButtonIsMouseAndFingerZeroFromTheBottomLeft) {
    // The expected positions below are worked out from this height.
    ASSERT_EQ(window->size(), glm::ivec2(120, 200));
    push(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 30, 50));
    ASSERT_TRUE(window->pumpEvents(engine, input));
    input.applyEvents();
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.getTouch(0).fingerId, 0);
    EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Began);
    // SDL counts rows from the top, the input from the bottom: 200 - 1 - 50 = 149.
    EXPECT_EQ(input.getTouch(0).position, glm::vec2(30, 149));
    EXPECT_TRUE(input.getMouseButtonDown(0));
    EXPECT_EQ(input.mousePosition(), glm::vec2(30, 149));

    SDL_Event drag{};
    drag.type = SDL_MOUSEMOTION;
    drag.motion.x = 40;
    drag.motion.y = 60;
    drag.motion.state = SDL_BUTTON_LMASK;
    push(drag);
    push(mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 40, 60));
    // The drag and the release arrive in one pump, yet the finger shows one phase per applyEvents:
    // Moved first at row 200 - 1 - 60 = 139, and Ended after the next call.
    window->pumpEvents(engine, input);
    input.applyEvents();
    EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(input.getTouch(0).position, glm::vec2(40, 139));
    input.applyEvents();
    EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Ended);

    // Right button: a mouse button, no finger.
    push(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 5));
    window->pumpEvents(engine, input);
    input.applyEvents();
    EXPECT_TRUE(input.getMouseButtonDown(1));
    EXPECT_EQ(input.touchCount(), 0);
}

TEST_F(DesktopWindowTest, KeysWheelResizeAndClose) {
    push(key(SDL_KEYDOWN, SDLK_w));
    push(key(SDL_KEYDOWN, SDLK_LSHIFT));
    push(key(SDL_KEYDOWN, SDLK_F1));  // no name: ignored
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // The whole and the precise amount agree, so the expected delta is the same whichever is read.
    wheel.wheel.y = 2;
    wheel.wheel.preciseY = 2.0f;
    push(wheel);
    window->pumpEvents(engine, input);
    input.applyEvents();
    EXPECT_TRUE(input.keyPressed("W"));
    EXPECT_TRUE(input.keyHeld("Shift"));
    EXPECT_FLOAT_EQ(input.wheelDelta(), 2.0f);

    push(key(SDL_KEYDOWN, SDLK_w, true));  // auto-repeat is not a new press
    push(key(SDL_KEYUP, SDLK_LSHIFT));
    window->pumpEvents(engine, input);
    input.applyEvents();
    // No key-up for W was pushed, so it is still held, but the press itself lasted for one
    // applyEvents.
    EXPECT_FALSE(input.keyPressed("W"));
    EXPECT_TRUE(input.keyHeld("W"));
    EXPECT_FALSE(input.keyHeld("Shift"));

    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resize.window.data1 = 300;
    resize.window.data2 = 500;
    // Events of another window leave the engine alone.
    resize.window.windowID = 9999;
    push(resize);
    window->pumpEvents(engine, input);
    EXPECT_EQ(engine.screenSize(), glm::ivec2(120, 200));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    // A false return is how the window tells its caller to stop.
    EXPECT_FALSE(window->pumpEvents(engine, input));
    EXPECT_FALSE(window->pumpEvents(engine, input));  // stays closed
}

TEST_F(DesktopWindowTest, AStillWindowDrawsAgainOnlyWhenExposed) {
    SceneObject* cam = engine.scene().create("cam");
    cam->transform().setLocalPosition({0, 0, -3});
    cam->addComponent<Camera>();
    window->renderer().setRedraw(Redraw::WhenChanged);
    engine.step();
    // Counted after a first step, because a new scene has to be drawn once before it can be still.
    const std::uint64_t drawn = window->renderer().framesDrawn();
    for (int i = 0; i < 3; ++i) {
        window->pumpEvents(engine, input);
        engine.step();
    }
    EXPECT_EQ(window->renderer().framesDrawn(), drawn) << "a still scene is not drawn again";

    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    // Carries the window's own id, since window events with another id are ignored.
    exposed.window.windowID = window->windowId();
    push(exposed);
    window->pumpEvents(engine, input);
    engine.step();
    EXPECT_EQ(window->renderer().framesDrawn(), drawn + 1);
    // The exposure is used up by one frame; a further step without a new event draws nothing.
    engine.step();
    EXPECT_EQ(window->renderer().framesDrawn(), drawn + 1);
}

TEST_F(DesktopWindowTest, ResizeReachesTheEngineAndTheFrameSize) {
    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resize.window.data1 = 90;
    resize.window.data2 = 70;
    resize.window.windowID = window->windowId();
    push(resize);
    window->pumpEvents(engine, input);
    EXPECT_EQ(engine.screenSize(), glm::ivec2(90, 70));
    SceneObject* cam = engine.scene().create("cam");
    cam->addComponent<Camera>()->backgroundColor = {0, 1, 0, 1};
    engine.step();
    auto shot = window->renderer().readScreen();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 90);
    EXPECT_EQ(shot->height, 70);
    // The last pixel of a 90 x 70 frame is (89, 69); the camera's green there shows the background
    // reaches the far corner of the new size.
    EXPECT_EQ(test::pixelAt(*shot, 89, 69), glm::ivec4(0, 255, 0, 255));
}

TEST_F(DesktopWindowTest, AClickPressesTheColliderUnderItOnce) {
    SceneObject* cam = engine.scene().create("cam");
    cam->setTag("MainCamera");
    cam->transform().setLocalPosition({0, 0, -5});
    cam->addComponent<Camera>();
    SceneObject* box = engine.scene().create("box");
    box->addComponent<BoxCollider>();
    auto* counter = box->addComponent<PressCounter>();
    // The middle of the 120 x 200 window, where the camera looks straight at the box at the
    // origin.
    push(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 60, 100));
    window->pumpEvents(engine, input);
    // There is no applyEvents here: the step runs the input and then the press system, both added
    // in SetUp. The press and the release get a step each, and one more step shows that nothing is
    // counted late.
    engine.step();
    push(mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 60, 100));
    window->pumpEvents(engine, input);
    engine.step();
    engine.step();
    EXPECT_EQ(counter->presses, 1);

    push(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 2));  // a corner, beside the box
    window->pumpEvents(engine, input);
    engine.step();
    EXPECT_EQ(counter->presses, 1);
}

TEST(DesktopWindowKeys, NamesTheKeysTheAppUses) {
    // The left and right Shift share one name, as do both Ctrl keys, so the app cannot tell the
    // sides apart by name.
    const std::pair<SDL_Keycode, const char*> cases[] = {
        {SDLK_w, "W"}, {SDLK_a, "A"}, {SDLK_s, "S"}, {SDLK_d, "D"}, {SDLK_r, "R"}, {SDLK_f, "F"},
        {SDLK_z, "Z"}, {SDLK_0, "0"}, {SDLK_9, "9"}, {SDLK_LEFT, "Left"}, {SDLK_RIGHT, "Right"},
        {SDLK_UP, "Up"}, {SDLK_DOWN, "Down"}, {SDLK_LSHIFT, "Shift"}, {SDLK_RSHIFT, "Shift"},
        {SDLK_LCTRL, "Ctrl"}, {SDLK_RCTRL, "Ctrl"}, {SDLK_ESCAPE, "Escape"},
    };
    for (const auto& [sym, name] : cases) EXPECT_EQ(DesktopWindow::keyName(sym), std::string(name)) << name;
    // A key without a name gives an empty result, not an empty string; pumpEvents likewise passes
    // over F1 in the test above.
    EXPECT_FALSE(DesktopWindow::keyName(SDLK_F5));
}

}  // namespace
