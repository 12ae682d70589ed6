#include "ScreenshotHandler.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Workers.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/RenderSystem.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"

namespace korva {
namespace {

// A quick level: the higher levels cost several times as much for a few per
// cent of file size, and a person waits for the note that it is saved.
constexpr int kPngLevel = 1;

// One thread, so pictures reach their files in the order they were taken.
Workers& photoWorker() {
    static Workers worker(1);
    return worker;
}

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

// On the worker: nothing of the scene or the log, only the picture and its
// path. The reason it failed, or empty.
std::string encodeAndWrite(PixelBuffer pixels, const std::string& folder, const std::string& name) {
    auto png = encodePng(topDown(std::move(pixels)), kPngLevel, PngFilter::Up);
    if (!png) return "das Bild ließ sich nicht kodieren";
    if (std::string failure = DataFolder::writeFileAtomicQuiet(folder + name, *png); !failure.empty())
        return folder + " ist nicht beschreibbar (" + failure + ")";
    return {};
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

void ScreenshotHandler::Update() { collect(false); }

void ScreenshotHandler::OnDestroy() {
    // A picture taken just before the scene goes is still written and logged.
    collect(true);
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
    if (folder.empty() || !capture(folder, name)) lastSaved_ = Saved{false, name};
    release();
}

bool ScreenshotHandler::capture(const std::string& folder, const std::string& name) {
    RenderSystem* renderer = RenderSystem::current();
    auto pixels = renderer && target_ ? renderer->readTarget(*target_) : std::nullopt;
    if (!pixels) {
        Log::error("Screenshot: " + name + " nicht gespeichert, das Bild ließ sich nicht lesen");
        return false;
    }
    // A folder that cannot be made is known at once, before any work is spent.
    if (!DataFolder::createFolder(folder)) {
        Log::error("Screenshot: " + name + " nicht gespeichert, " + folder + " ist nicht beschreibbar");
        return false;
    }
    saving_.push_back(Pending{name, photoWorker().run([pixels = std::move(*pixels), folder, name]() mutable {
                                  return encodeAndWrite(std::move(pixels), folder, name);
                              })});
    return true;
}

void ScreenshotHandler::collect(bool wait) {
    while (!saving_.empty()) {
        Pending& next = saving_.front();
        if (!wait && next.failure.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        const std::string failure = next.failure.get();
        if (failure.empty())
            Log::info("Screenshot: " + next.name + " gespeichert...");
        else
            Log::error("Screenshot: " + next.name + " nicht gespeichert, " + failure);
        lastSaved_ = Saved{failure.empty(), next.name};
        saving_.pop_front();
    }
}

void ScreenshotHandler::release() {
    if (Camera* camera = myCamera.get(); camera && camera->targetTexture == target_) camera->targetTexture = nullptr;
}

}  // namespace korva
