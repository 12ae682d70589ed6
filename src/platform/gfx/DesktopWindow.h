#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <SDL.h>

#include "GlRenderer.h"

namespace korva {

class Input;

// The desktop build's window: a resizable portrait SDL window with the GL
// render system drawing into it, and the translation of SDL's events into
// the engine's input. The screen size stays in window pixels; the UI scales
// itself to it.
class DesktopWindow {
public:
    static constexpr glm::ivec2 kDefaultSize{540, 960};

    // Null after one error line when no window or GL context can be made.
    static std::unique_ptr<DesktopWindow> create(const std::string& title = "Korva", glm::ivec2 size = kDefaultSize);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    RenderSystem& renderer() { return *renderer_; }
    glm::ivec2 size() const;
    Uint32 windowId() const { return SDL_GetWindowID(window_); }

    // Drains SDL's queue into `input` (and the screen size into `engine`).
    // False once the window was closed.
    bool pumpEvents(Engine& engine, Input& input);
    // Sleeps until the next frame is due, one display refresh after the last
    // one was. A swap that waits for the display would pace the loop by
    // itself, but a frame that is left out swaps nothing, and some displays
    // (a virtual X server) do not wait at all: without this, a still window
    // would spin a processor core on frames nobody sees.
    void waitForNextFrame();
    // One event; false if it closes the window.
    bool handleEvent(const SDL_Event& event, Engine& engine, Input& input);

    // The input name of a key ("W", "Left", "Shift", "7"), or none for keys
    // the app has no use for.
    static std::optional<std::string> keyName(SDL_Keycode key);

private:
    DesktopWindow(SDL_Window* window, std::unique_ptr<GlRenderer> renderer) : window_(window), renderer_(std::move(renderer)) {}
    glm::vec2 toScreen(int x, int y) const;

    std::chrono::steady_clock::duration framePeriod() const;

    SDL_Window* window_;
    std::unique_ptr<GlRenderer> renderer_;
    bool closed_ = false;
    std::chrono::steady_clock::time_point due_{};
};

}  // namespace korva
