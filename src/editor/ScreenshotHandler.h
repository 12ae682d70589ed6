#pragma once
#include <ctime>
#include <deque>
#include <future>
#include <optional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/gfx/RenderTarget.h"

namespace korva {

class Camera;

// Captures what the camera on its own object draws: TakeScreenshot points
// the camera at an off-screen target of the screen's size, and after the
// camera's next drawing the picture is read back and written as a PNG named
// by the local time into "Screenshots" of the data folder. Whatever happens
// to the file, the camera draws onto the screen again afterwards; the
// target is kept for the next capture of the same size and goes with the
// component.
//
// Only the read-back happens in the frame. Encoding and writing take several
// frames' time for a full-screen picture, so they run on a worker of their
// own, one picture after the other (two captures of one second land in the
// order they were taken); a picture counts as saved, in the log and in
// lastSaved(), once its file is in place.
class ScreenshotHandler : public Component {
public:
    static constexpr const char* kFolder = "/Screenshots/";

    static Ref<ScreenshotHandler> instance;
    Ref<Camera> myCamera;
    bool takeScreenshotOnNextFrame = false;

    struct Saved {
        bool ok = false;
        std::string name;  // "2026-12-01 14-03-59.png"
    };

    static void TakeScreenshot_Static();
    void TakeScreenshot();

    void Start() override;
    void Update() override;
    void OnPostRender() override;
    void OnDestroy() override;

    // The outcome of the last capture whose file is written or failed, once
    // there was one.
    const std::optional<Saved>& lastSaved() const { return lastSaved_; }
    // A captured picture is still being encoded or written.
    bool saving() const { return !saving_.empty(); }
    // "yyyy-MM-dd HH-mm-ss.png" of a local time.
    static std::string fileName(std::time_t when);

    std::string typeName() const override { return "ScreenshotHandler"; }

private:
    struct Pending {
        std::string name;
        std::future<std::string> failure;  // empty when written
    };
    bool capture(const std::string& folder, const std::string& name);
    // Logs and records what the worker finished; with `wait`, all of it.
    void collect(bool wait);
    // The camera draws onto the screen again.
    void release();

    RenderTargetPtr target_;
    std::optional<Saved> lastSaved_;
    std::deque<Pending> saving_;
};

}  // namespace korva
