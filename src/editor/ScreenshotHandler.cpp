#include "ScreenshotHandler.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/RenderSystem.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"

namespace korva {
namespace {

// A quick level: the picture is written inside a frame, and the higher
// levels cost several times as much for a few per cent of file size.
constexpr int kPngLevel = 1;

// The read-back rows turned top-down where they lie, then handed on: no
// second picture-sized buffer for the encoder.
DecodedImage topDown(PixelBuffer&& pixels) {
    const std::size_t row = static_cast<std::size_t>(pixels.width) * 4;
    for (int top = 0, bottom = pixels.height - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* a = pixels.rgba.data() + static_cast<std::size_t>(top) * row;
        std::swap_ranges(a, a + row, pixels.rgba.data() + static_cast<std::size_t>(bottom) * row);
    }
    return DecodedImage{pixels.width, pixels.height, std::move(pixels.rgba)};
}

}  // namespace

Ref<ScreenshotHandler> ScreenshotHandler::instance;

std::string ScreenshotHandler::fileName(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
    return std::string(text) + ".png";
}

void ScreenshotHandler::Start() {
    instance = this;
    myCamera = object().getComponent<Camera>();
}

void ScreenshotHandler::OnDestroy() {
    release();
    target_.reset();
    if (instance.get() == this) instance.reset();
}

void ScreenshotHandler::TakeScreenshot_Static() {
    if (ScreenshotHandler* handler = instance.get()) handler->TakeScreenshot();
    else Log::error("Screenshot: keine Kamera für die Aufnahme");
}

void ScreenshotHandler::TakeScreenshot() {
    Camera* camera = myCamera.get();
    if (!camera) return;
    glm::ivec2 screen = engine().screenSize();
    // The target of the last capture serves again while the screen keeps its
    // size: making one costs the renderer a new colour and depth surface.
    if (!target_ || target_->width != screen.x || target_->height != screen.y)
        target_ = RenderTarget::create(screen.x, screen.y);
    camera->targetTexture = target_;
    takeScreenshotOnNextFrame = true;
}

void ScreenshotHandler::OnPostRender() {
    if (!takeScreenshotOnNextFrame) return;
    std::string folder = engine().services().files ? engine().services().files->root() + kFolder : std::string();
    std::string name = fileName(std::time(nullptr));
    takeScreenshotOnNextFrame = false;
    bool ok = !folder.empty() && capture(folder, name);
    if (ok) Log::info("Screenshot: " + name + " gespeichert...");
    lastSaved_ = Saved{ok, name};
    release();
}

bool ScreenshotHandler::capture(const std::string& folder, const std::string& name) {
    RenderSystem* renderer = RenderSystem::current();
    auto pixels = renderer && target_ ? renderer->readTarget(*target_) : std::nullopt;
    if (!pixels) {
        Log::error("Screenshot: " + name + " nicht gespeichert, das Bild ließ sich nicht lesen");
        return false;
    }
    auto png = encodePng(topDown(std::move(*pixels)), kPngLevel);
    if (!png) {
        Log::error("Screenshot: " + name + " nicht gespeichert, das Bild ließ sich nicht kodieren");
        return false;
    }
    if (!DataFolder::createFolder(folder) || !DataFolder::writeFileAtomic(folder + name, *png)) {
        Log::error("Screenshot: " + name + " nicht gespeichert, " + folder + " ist nicht beschreibbar");
        return false;
    }
    return true;
}

void ScreenshotHandler::release() {
    if (Camera* camera = myCamera.get(); camera && camera->targetTexture == target_) camera->targetTexture = nullptr;
}

}  // namespace korva
