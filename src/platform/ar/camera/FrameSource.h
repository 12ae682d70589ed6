#pragma once
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "JpegPlanes.h"
#include "platform/engine/Workers.h"

namespace korva::ar {

enum class SourceKind { Still, Video, Live };
// Headless runs take one video frame per app frame, so a run is the same
// every time; the window plays a video at its own rate.
enum class Pacing { FramePerAppFrame, RealTime };

// Where the camera pictures come from: a still photo (the same picture every
// frame), a video file (through OpenCV's FFmpeg backend; a Motion-JPEG
// file's pictures are taken as they are stored and decoded into their JPEG
// planes, see JpegPlanes) or a live camera
// (/dev/videoN), which is read on a thread of its own so a camera's 30
// pictures a second never hold up the 60 frames of the app.
class FrameSource {
public:
    enum class Read {
        New,     // frame() holds a picture it did not hold before
        Same,    // no newer picture yet; frame() is the last one
        Failed,  // the source stopped delivering (a camera gone, a broken file)
    };

    static std::variant<std::unique_ptr<FrameSource>, std::string> open(const std::string& source, bool loop,
                                                                       Pacing pacing);
    ~FrameSource();

    SourceKind kind() const { return kind_; }
    // The picture for the app frame at engine time `now` (seconds).
    Read next(double now);
    // The picture: planes() for a Motion-JPEG video, else frame() (BGR).
    const cv::Mat& frame() const { return frame_; }
    const std::shared_ptr<const JpegPlanes>& planes() const { return planes_; }
    // A video that ended without looping: its last picture stays.
    bool ended() const { return ended_; }

private:
    struct Decoded {
        cv::Mat picture;
        std::shared_ptr<const JpegPlanes> planes;
        bool failed = false;
        bool ended = false;   // no more pictures and no loop
        bool looped = false;  // this picture is the first again
    };

    FrameSource() = default;
    Read nextVideoFrame();
    Decoded decodeNext();
    bool readPicture(Decoded& d);
    Read nextLiveFrame();
    void captureLoop();

    SourceKind kind_ = SourceKind::Still;
    Pacing pacing_ = Pacing::FramePerAppFrame;
    bool loop_ = false;
    bool delivered_ = false;
    bool ended_ = false;
    cv::Mat frame_;
    std::shared_ptr<const JpegPlanes> planes_;
    bool jpegPackets_ = false;  // the capture hands over the stored JPEG of each picture
    cv::Mat packet_;
    cv::VideoCapture capture_;
    double fps_ = 30.0;
    long long shown_ = 0;  // video frames read so far (since the last loop)
    long long decoded_ = 0;  // pictures decodeNext gave since the last loop
    std::optional<double> startedAt_;
    // One picture a frame: the next one is decoded while the app works on this one.
    std::future<Decoded> ahead_;

    // Live cameras: the capture thread hands its newest picture over here.
    std::thread thread_;
    std::mutex mutex_;
    cv::Mat latest_;
    std::uint64_t latestNumber_ = 0, takenNumber_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};

    // Decodes ahead on one lasting thread; last, so its job ends before the
    // capture it reads goes.
    std::optional<Workers> decoder_;
};

}  // namespace korva::ar
