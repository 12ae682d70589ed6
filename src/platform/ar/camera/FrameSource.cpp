#include "FrameSource.h"

#include <cctype>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>

namespace korva::ar {
namespace {

// Consecutive empty reads after which a live camera counts as gone.
constexpr int kLiveFailures = 30;

bool isDevice(const std::string& source) { return source.rfind("/dev/video", 0) == 0; }

std::string lowerExtension(const std::string& source) {
    std::string ext = std::filesystem::path(source).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool isImage(const std::string& source) {
    static const char* kinds[] = {".png", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff", ".webp", ".pgm", ".ppm"};
    std::string ext = lowerExtension(source);
    for (const char* k : kinds)
        if (ext == k) return true;
    return false;
}

}  // namespace

std::variant<std::unique_ptr<FrameSource>, std::string> FrameSource::open(const std::string& source, bool loop,
                                                                         Pacing pacing) {
    std::unique_ptr<FrameSource> s(new FrameSource);
    s->loop_ = loop;
    s->pacing_ = pacing;
    try {
        if (isDevice(source)) {
            s->kind_ = SourceKind::Live;
            if (!std::filesystem::exists(source)) return "no camera at " + source;
            if (!s->capture_.open(source, cv::CAP_V4L2) || !s->capture_.isOpened())
                return "the camera " + source + " does not open";
            s->capture_.set(cv::CAP_PROP_FRAME_WIDTH, 1280);
            s->capture_.set(cv::CAP_PROP_FRAME_HEIGHT, 720);
            s->thread_ = std::thread([raw = s.get()] { raw->captureLoop(); });
            return s;
        }
        if (!std::filesystem::is_regular_file(source)) return "no file " + source;
        if (isImage(source)) {
            s->kind_ = SourceKind::Still;
            s->frame_ = cv::imread(source, cv::IMREAD_COLOR);
            if (s->frame_.empty()) return "the picture " + source + " does not decode";
            return s;
        }
        s->kind_ = SourceKind::Video;
        if (!s->capture_.open(source, cv::CAP_FFMPEG) || !s->capture_.isOpened())
            return "the video " + source + " does not open";
        // Motion-JPEG pictures are decoded here, into their planes: FFmpeg's
        // decode to BGR takes half again as long. Any other file, or one whose
        // JPEGs this cannot decode, is opened again for FFmpeg to decode.
        if (s->capture_.set(cv::CAP_PROP_FORMAT, -1)) {
            Decoded first;
            s->jpegPackets_ = true;
            if (s->readPicture(first) && first.planes) {
                s->planes_ = first.planes;
            } else {
                s->jpegPackets_ = false;
                s->capture_.release();
                if (!s->capture_.open(source, cv::CAP_FFMPEG) || !s->capture_.isOpened())
                    return "the video " + source + " does not open";
            }
        }
        double fps = s->capture_.get(cv::CAP_PROP_FPS);
        if (fps > 1.0 && fps < 1000.0) s->fps_ = fps;
        // A file that opens but holds no picture is as good as none.
        if (!s->planes_ && (!s->capture_.read(s->frame_) || s->frame_.empty()))
            return "the video " + source + " holds no picture";
        s->shown_ = s->decoded_ = 1;
        return s;
    } catch (const cv::Exception& e) {
        return "the camera source " + source + " fails: " + e.what();
    }
}

FrameSource::~FrameSource() {
    if (ahead_.valid()) ahead_.wait();
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

FrameSource::Read FrameSource::next(double now) {
    switch (kind_) {
        case SourceKind::Still:
            if (delivered_) return Read::Same;
            delivered_ = true;
            return Read::New;
        case SourceKind::Video: {
            if (!delivered_) {
                delivered_ = true;
                startedAt_ = now;
                return Read::New;  // the first picture, read when the file was opened
            }
            if (pacing_ == Pacing::FramePerAppFrame) return nextVideoFrame();
            // In real time: skip ahead to the picture due now, at most a few a frame.
            long long due = static_cast<long long>((now - *startedAt_) * fps_) + 1;
            Read result = Read::Same;
            for (int i = 0; i < 4 && shown_ < due; ++i) {
                result = nextVideoFrame();
                if (result != Read::New) break;
            }
            return result;
        }
        case SourceKind::Live: return nextLiveFrame();
    }
    return Read::Failed;
}

// False at the end of the file. A stored JPEG that does not decode fails
// the picture (and with it the source), as a broken one in FFmpeg does.
bool FrameSource::readPicture(Decoded& d) {
    if (!jpegPackets_) return capture_.read(d.picture) && !d.picture.empty();
    if (!capture_.read(packet_) || packet_.empty()) return false;
    d.planes = JpegPlanes::decode(packet_.ptr(), packet_.total() * packet_.elemSize());
    if (!d.planes) d.failed = true;
    return true;
}

// Touches only the capture and its own count, so it may run on a worker
// while the main thread shows the picture before.
FrameSource::Decoded FrameSource::decodeNext() {
    Decoded d;
    try {
        if (!readPicture(d)) {
            if (!loop_ || decoded_ == 0) {
                d.ended = true;
                return d;
            }
            capture_.set(cv::CAP_PROP_POS_FRAMES, 0);
            decoded_ = 0;
            d.looped = true;
            if (!readPicture(d)) d.failed = true;
        }
    } catch (const cv::Exception&) {
        d.failed = true;
    }
    if (!d.failed) ++decoded_;
    return d;
}

FrameSource::Read FrameSource::nextVideoFrame() {
    if (ended_) return Read::Same;
    Decoded d = ahead_.valid() ? ahead_.get() : decodeNext();
    if (d.failed) return Read::Failed;
    if (d.ended) {
        ended_ = true;
        return Read::Same;
    }
    if (d.looped) {
        if (startedAt_) startedAt_ = *startedAt_ + static_cast<double>(shown_) / fps_;
        shown_ = 0;
    }
    frame_ = d.picture;
    planes_ = d.planes;
    ++shown_;
    if (pacing_ == Pacing::FramePerAppFrame) {
        if (!decoder_) decoder_.emplace(1);
        ahead_ = decoder_->run([this] { return decodeNext(); });
    }
    return Read::New;
}

FrameSource::Read FrameSource::nextLiveFrame() {
    {
        std::lock_guard lock(mutex_);
        if (latestNumber_ != takenNumber_) {
            takenNumber_ = latestNumber_;
            cv::swap(frame_, latest_);
            return Read::New;
        }
    }
    return failed_ ? Read::Failed : Read::Same;
}

void FrameSource::captureLoop() {
    int failures = 0;
    cv::Mat picture;
    while (!stop_) {
        bool ok = false;
        try {
            ok = capture_.read(picture) && !picture.empty();
        } catch (const cv::Exception&) {
            ok = false;
        }
        if (!ok) {
            if (++failures >= kLiveFailures) {
                failed_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        failures = 0;
        std::lock_guard lock(mutex_);
        cv::swap(latest_, picture);
        ++latestNumber_;
    }
}

}  // namespace korva::ar
