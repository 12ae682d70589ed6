#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "platform/gfx/RenderSystem.h"

namespace korva {

enum class RunMode { Window, Headless };

// What the command line asked for. Unset optionals fall back to the defaults
// App works out (data folder, settings file, log file, size by mode).
struct AppOptions {
    RunMode mode = RunMode::Window;
    std::optional<std::filesystem::path> dataDir;
    std::optional<std::filesystem::path> settingsFile;
    std::optional<std::filesystem::path> scriptFile;
    std::optional<std::string> startScene;
    std::optional<glm::ivec2> size;
    RendererKind renderer = RendererKind::Gl;
    std::optional<std::filesystem::path> logFile;
    bool help = false;
    // The camera backend instead of the emulator: a /dev/videoN, a video or a picture.
    std::optional<std::string> camera;
    bool cameraLoop = false;
    std::optional<double> cameraFov;  // horizontal degrees
    std::optional<std::filesystem::path> cameraCalibration;
    // Write the printable marker to this PNG (and a PDF beside it), then exit.
    std::optional<std::filesystem::path> writeMarker;

    glm::ivec2 screenSize() const {
        if (size) return *size;
        return mode == RunMode::Headless ? glm::ivec2{1080, 1920} : glm::ivec2{540, 960};
    }
};

}  // namespace korva
