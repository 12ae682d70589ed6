/*
 * Opens a desktop GL window through SDL, feeds its events to the engine and Input, and paces the
 * frames. create() builds the surface and hands it to the renderer, keeping a plain window pointer
 * for queries. pumpEvents() drains SDL's queue through handleEvent(), whose false result marks the
 * window closed for good. Mouse positions are flipped to a bottom-left origin on the way to Input.
 * waitForNextFrame() carries its deadline from call to call in due_.
 */
#include "DesktopWindow.h"

#include <algorithm>
#include <thread>

#include "SdlWindowSurface.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"

namespace korva {
namespace {

// -1 marks a button Input is not told about; handleEvent() drops it.
int inputButton(Uint8 sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

}  // namespace

std::unique_ptr<DesktopWindow> DesktopWindow::create(const std::string& title, glm::ivec2 size) {
    RenderConfig config;
    config.surface = SurfaceKind::Window;
    config.size = size;
    config.title = title;
    std::string error;
    std::unique_ptr<SdlWindowSurface> surface = SdlWindowSurface::create(config, error);
    if (!surface) {
        Log::error("Renderer: GL could not start: " + error);
        return nullptr;
    }
    // Taken before the move below, which leaves surface empty. The pointer stays valid only as
    // long as the renderer that owns the window.
    SDL_Window* window = surface->window();
    std::unique_ptr<GlRenderer> renderer = GlRenderer::create(std::move(surface), size);
    if (!renderer) return nullptr;  // create() logged why, and closed the window
    return std::unique_ptr<DesktopWindow>(new DesktopWindow(window, std::move(renderer)));
}

DesktopWindow::~DesktopWindow() = default;  // the renderer owns and closes the window

glm::ivec2 DesktopWindow::size() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
}

glm::vec2 DesktopWindow::toScreen(int x, int y) const {
    // SDL counts rows from the top, starting at 0. In a window 600 high, row 0 becomes 599 and row
    // 599 becomes 0.
    return {static_cast<float>(x), static_cast<float>(size().y - 1 - y)};
}

std::optional<std::string> DesktopWindow::keyName(SDL_Keycode key) {
    // SDL's letter and digit keycodes run in ASCII order, so the offset carries over: SDLK_c is 2
    // past SDLK_a and gives "C".
    if (key >= SDLK_a && key <= SDLK_z) return std::string(1, static_cast<char>('A' + (key - SDLK_a)));
    if (key >= SDLK_0 && key <= SDLK_9) return std::string(1, static_cast<char>('0' + (key - SDLK_0)));
    switch (key) {
        case SDLK_LEFT: return "Left";
        case SDLK_RIGHT: return "Right";
        case SDLK_UP: return "Up";
        case SDLK_DOWN: return "Down";
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return "Shift";
        case SDLK_LCTRL:
        case SDLK_RCTRL: return "Ctrl";
        case SDLK_ESCAPE: return "Escape";
        case SDLK_SPACE: return "Space";
        case SDLK_RETURN: return "Return";
        case SDLK_BACKSPACE: return "Backspace";
        case SDLK_TAB: return "Tab";
        default: return std::nullopt;
    }
}

bool DesktopWindow::pumpEvents(Engine& engine, Input& input) {
    SDL_Event event;
    // A close request does not cut the loop short: events queued behind it are still delivered,
    // and closed_ is not reset here.
    while (SDL_PollEvent(&event))
        if (!handleEvent(event, engine, input)) closed_ = true;
    return !closed_;
}

std::chrono::steady_clock::duration DesktopWindow::framePeriod() const {
    SDL_DisplayMode mode{};
    int hz = 60;
    const int display = SDL_GetWindowDisplayIndex(window_);
    // 60 Hz stands in when the display or its mode can't be read, or when the rate is below 30,
    // which includes the 0 SDL gives for an unknown rate. At 144 Hz the period is about 6.9 ms.
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate >= 30) hz = mode.refresh_rate;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / hz));
}

void DesktopWindow::waitForNextFrame() {
    using Clock = std::chrono::steady_clock;
    // Asked anew for each frame, so the pace follows a window dragged to a display with another
    // refresh rate.
    const Clock::duration period = framePeriod();
    Clock::time_point now = Clock::now();
    // The first call has no deadline yet; it takes the present moment and does not sleep.
    if (due_ == Clock::time_point{}) due_ = now;
    // With a period of 10 and due_ at 100, arriving at 94 sleeps until 100 and sets 110, or
    // slightly later if the wake-up is over a period late. Arriving at 135 does not sleep, and
    // due_ becomes 135 instead of 110.
    if (now < due_) std::this_thread::sleep_until(due_);
    // A frame that ran long starts the count afresh rather than hurrying to
    // catch up with frames that were never shown.
    due_ = std::max(due_, Clock::now() - period) + period;
}

bool DesktopWindow::handleEvent(const SDL_Event& e, Engine& engine, Input& input) {
    switch (e.type) {
        case SDL_QUIT: return false;
        case SDL_WINDOWEVENT:
            // SDL has one event queue for the whole process, so events of other windows can turn
            // up here.
            if (e.window.windowID != SDL_GetWindowID(window_)) return true;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) engine.setScreenSize({e.window.data1, e.window.data2});
            // Whatever covered the window took its picture with it.
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_RESTORED)
                renderer_->requestRedraw();
            return true;
        case SDL_MOUSEMOTION: {
            // SDL also reports touches as mouse events under this id; they are left out so that a
            // finger does not count as the mouse.
            if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
            glm::vec2 p = toScreen(e.motion.x, e.motion.y);
            input.mouseMove(p);
            // Dragging with the left button held moves finger 0, the one that the button press put
            // down.
            if (e.motion.state & SDL_BUTTON_LMASK) input.touchMove(0, p);
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int button = inputButton(e.button.button);
            if (button < 0 || e.button.which == SDL_TOUCH_MOUSEID) return true;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            glm::vec2 p = toScreen(e.button.x, e.button.y);
            // The position goes first, so Input has the pointer in the right place when the button
            // changes.
            input.mouseMove(p);
            input.mouseButton(button, down);
            // The left button is also a finger, so touch code works with the mouse.
            if (button == 0) down ? input.touchDown(0, p) : input.touchUp(0, p);
            return true;
        }
        case SDL_MOUSEWHEEL: {
            float dy = e.wheel.preciseY;
            // A flipped wheel reports its values with the opposite sign; negating gives both
            // settings the same meaning.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
            input.mouseWheel(dy);
            return true;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // A held key makes SDL send further key-downs; dropping them leaves Input one press
            // and one release.
            if (e.key.repeat) return true;
            if (auto name = keyName(e.key.keysym.sym)) input.key(*name, e.type == SDL_KEYDOWN);
            return true;
        }
        default: return true;
    }
}

}  // namespace korva
