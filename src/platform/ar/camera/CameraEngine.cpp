#include "CameraEngine.h"

#include <future>
#include <mutex>

#include <opencv2/core/utility.hpp>

#include "CameraBackground.h"
#include "CameraIntrinsics.h"
#include "FrameSource.h"
#include "MarkerTracker.h"
#include "PoseFilter.h"
#include "platform/ar/Session.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Workers.h"
#include "platform/gfx/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace korva::ar {
namespace {

// Beyond this a hit grazes the horizon, where a centimetre of noise is metres.
constexpr float kMaxHitDistance = 25.0f;

// While a camera engine is open OpenCV runs each call on the thread that
// makes it. The picture's work already runs on a worker beside the frame;
// OpenCV's own pool on top of it put a thread on every core, and its threads
// spinning between calls took the cores the software rasteriser's threads
// draw the frame on (the frame waits for the slowest of them). The count
// before the first engine comes back when the last one goes, so nothing
// else in the process keeps the change.
class SequentialOpenCv {
public:
    SequentialOpenCv() {
        std::lock_guard lock(mutex_);
        if (users_++ == 0) {
            before_ = cv::getNumThreads();
            cv::setNumThreads(1);
        }
    }
    ~SequentialOpenCv() {
        std::lock_guard lock(mutex_);
        if (--users_ == 0) cv::setNumThreads(before_);
    }
    SequentialOpenCv(const SequentialOpenCv&) = delete;
    SequentialOpenCv& operator=(const SequentialOpenCv&) = delete;

private:
    static inline std::mutex mutex_;
    static inline int users_ = 0;
    static inline int before_ = 0;
};

}  // namespace

// The part of a frame that needs neither the scene nor the main thread: the
// next picture and the marker in it. For videos and cameras it runs on a
// worker while the app draws the frame before, so reading and searching a
// picture costs the frame little; it is started only once the previous
// picture's result is in, so a run stays the same picture for picture. One
// lasting thread does it: a thread started for every frame cost the frame's
// own thread a tenth of a millisecond, and the new thread had to find a
// core among the rasteriser's before it could begin.
struct FrameWork {
    FrameSource::Read read = FrameSource::Read::Same;
    cv::Mat picture;  // BGR; empty unless read is New and the source gave no planes
    std::shared_ptr<const JpegPlanes> planes;
    CameraIntrinsics intrinsics;  // of that picture
    std::optional<MarkerObservation> observation;
    std::optional<CameraBackground::Prepared> shown;  // its texture pixels, when made here
};

struct CameraEngine::Impl {
    std::optional<SequentialOpenCv> sequential;  // from open() on
    std::unique_ptr<FrameSource> source;
    std::optional<std::string> openError;
    std::optional<CameraIntrinsics> calibration;
    CameraIntrinsics workIntrinsics;  // the worker's, for the last picture size it met
    CameraIntrinsics intrinsics;      // of the picture on screen
    std::unique_ptr<MarkerTracker> tracker;
    PoseFilter filter;
    CameraBackground background;
    Ref<SceneObject> notice;

    bool opened = false;
    bool started = false;
    bool failed = false;
    bool retrack = false;  // look at the current picture again (after a reset)
    std::uint64_t lastFrame = ~0ull;
    bool seen = false;
    std::optional<double> lastSeen;
    std::optional<CameraPose> pose, measured;
    cv::Mat shown;  // the picture on screen (BGR), or:
    std::shared_ptr<const JpegPlanes> shownPlanes;
    std::future<FrameWork> pending;
    std::optional<Workers> worker;  // last: its job is finished before the rest goes

    const CameraIntrinsics& intrinsicsFor(cv::Size picture, const CameraConfig& config) {
        if (workIntrinsics.width != picture.width || workIntrinsics.height != picture.height) {
            workIntrinsics = calibration ? calibration->scaledTo(picture.width, picture.height)
                                     : CameraIntrinsics::fromHorizontalFov(config.fovDegrees, picture.width,
                                                                           picture.height);
        }
        return workIntrinsics;
    }

    bool hasShown() const { return shownPlanes || !shown.empty(); }
    // The shown picture into the texture again, cut as the screen cuts it now.
    void showAgain() {
        if (!shownPlanes) {
            background.show(shown, intrinsics);
        } else if (auto prepared = CameraBackground::prepare(*shownPlanes, intrinsics, background.crop())) {
            background.show(std::move(*prepared));
        }
    }

    // `crop`: the part of the picture the screen showed when the work was
    // started; the main thread takes the pixels only if it still shows it.
    FrameWork work(double now, const CameraConfig& config, cv::Rect crop) {
        FrameWork w;
        try {
            w.read = source->next(now);
            if (w.read != FrameSource::Read::New) return w;
            w.picture = source->frame();
            w.planes = source->planes();
            w.intrinsics = intrinsicsFor(w.planes ? cv::Size(w.planes->cols(), w.planes->rows()) : w.picture.size(),
                                         config);
            if (w.planes && w.intrinsics.distorted()) {
                // A lens to straighten needs the whole picture in colour.
                w.picture = w.planes->toBgr();
                w.planes.reset();
                if (w.picture.empty()) {
                    w.read = FrameSource::Read::Failed;
                    return w;
                }
            }
            w.observation = tracker->track(w.planes ? w.planes->luma() : w.picture, w.intrinsics);
            w.shown = w.planes ? CameraBackground::prepare(*w.planes, w.intrinsics, crop)
                               : CameraBackground::prepare(w.picture, w.intrinsics, crop);
        } catch (const cv::Exception&) {
            w.read = FrameSource::Read::Failed;
        }
        return w;
    }
};

CameraEngine::CameraEngine(CameraConfig config) : config_(std::move(config)), impl_(std::make_unique<Impl>()) {
    impl_->tracker = std::make_unique<MarkerTracker>(config_.markerSize);
}

CameraEngine::~CameraEngine() = default;

std::optional<std::string> CameraEngine::open() {
    Impl& m = *impl_;
    m.opened = true;
    if (!m.sequential) m.sequential.emplace();
    if (config_.calibrationFile) {
        auto loaded = CameraIntrinsics::load(*config_.calibrationFile);
        if (auto* error = std::get_if<std::string>(&loaded)) {
            m.openError = *error;
            return m.openError;
        }
        m.calibration = std::get<CameraIntrinsics>(loaded);
    }
    auto source = FrameSource::open(config_.source, config_.loop,
                                    config_.realTime ? Pacing::RealTime : Pacing::FramePerAppFrame);
    if (auto* error = std::get_if<std::string>(&source)) {
        m.openError = *error;
        return m.openError;
    }
    m.source = std::move(std::get<std::unique_ptr<FrameSource>>(source));
    return std::nullopt;
}

void CameraEngine::adoptCamera(Scene& scene, SceneObject& cameraObject) {
    setCameraObject(&cameraObject);
    auto* camera = cameraObject.getComponent<Camera>();
    if (!camera) camera = cameraObject.addComponent<Camera>();
    camera->nearClip = 0.05f;
    camera->farClip = 2.0f * CameraBackground::kDistance;
    camera->backgroundColor = {0.0f, 0.0f, 0.0f, 1.0f};
    if (!cameraObject.getComponent<Session>()) cameraObject.addComponent<Session>();
    impl_->background.attach(cameraObject);
    // Until the marker is seen the camera stands where a person holds a phone.
    cameraObject.transform().setPosition({0.0f, 1.4f, -1.5f});
    cameraObject.transform().setRotation(glm::angleAxis(glm::radians(40.0f), glm::vec3(1, 0, 0)));

    SceneObject* notice = scene.create(kNoticeName);
    RectTransform::of(*notice);
    notice->addComponent<Canvas>()->sortOrder = 100;
    SceneObject* band = scene.create("Kamerahinweis Band", notice);
    RectTransform& r = RectTransform::of(*band);
    r.setAnchors({0.0f, 0.5f}, {1.0f, 0.5f});
    r.setSizeDelta({0.0f, 220.0f});
    r.setAnchoredPosition({0.0f, 0.0f});
    auto* image = band->addComponent<Image>();
    image->color = {0.0f, 0.0f, 0.0f, 0.7f};
    image->raycastTarget = false;
    SceneObject* label = scene.create("Kamerahinweis Text", band);
    RectTransform& lr = RectTransform::of(*label);
    lr.setAnchors({0.0f, 0.0f}, {1.0f, 1.0f});
    lr.setSizeDelta({0.0f, 0.0f});
    lr.setAnchoredPosition({0.0f, 0.0f});
    auto* t = label->addComponent<Text>();
    t->setText(kUnavailableText);
    t->setFontSize(64);
    t->setAlignment(TextAnchor::MiddleCenter);
    t->color = {1.0f, 1.0f, 1.0f, 1.0f};
    t->raycastTarget = false;
    impl_->notice.reset(notice);
    showNotice(impl_->failed || impl_->openError.has_value());
}

void CameraEngine::showNotice(bool show) {
    if (SceneObject* notice = impl_->notice.get()) notice->setActive(show);
}

void CameraEngine::update(korva::Engine& engine) {
    Impl& m = *impl_;
    std::uint64_t frame = engine.clock().frameCount();
    if (frame == m.lastFrame) return;
    m.lastFrame = frame;
    double now = engine.clock().time();
    if (!m.opened) open();
    if (!m.started) {
        m.started = true;
        if (m.openError) {
            Log::error("Kamera: " + *m.openError);
            reportInitialised(InitError::CameraUnavailable);
            showNotice(true);
        } else {
            reportInitialised(InitError::None);
            reportStatus({TrackingStatus::NoPose, StatusDetail::Initialising});
        }
    }
    if (m.source && !m.failed) {
        FrameWork w = m.pending.valid() ? m.pending.get() : m.work(now, config_, m.background.crop());
        if (w.read == FrameSource::Read::Failed) {
            m.failed = true;
            m.seen = false;
            Log::error("Kamera: " + config_.source + " liefert keine Bilder mehr");
            showNotice(true);
        } else {
            if (w.read == FrameSource::Read::New) {
                m.shown = w.picture;
                m.shownPlanes = w.planes;
                m.intrinsics = w.intrinsics;
                m.background.fit(engine.screenSize(), m.intrinsics);
                if (!w.shown || !m.background.show(std::move(*w.shown))) m.showAgain();
            } else if (m.retrack && m.hasShown()) {
                w.observation = m.tracker->track(m.shownPlanes ? m.shownPlanes->luma() : m.shown, m.intrinsics);
            } else if (m.seen) {
                // The same picture as before (a photo, or a camera slower than
                // the app): the marker is still in what the screen shows.
                m.lastSeen = now;
            }
            if (w.read == FrameSource::Read::New || m.retrack) {
                m.seen = w.observation.has_value();
                if (w.observation) {
                    m.measured = MarkerTracker::cameraPoseOf(w.observation->rvec, w.observation->tvec);
                    // After a gap the camera may stand anywhere: start the smoothing afresh.
                    if (!m.lastSeen || now - *m.lastSeen > kHoldSeconds) m.filter.reset();
                    m.pose = m.filter.filter(*m.measured);
                    m.lastSeen = now;
                }
            }
            m.retrack = false;
            if (m.source->kind() != SourceKind::Still) {
                if (!m.worker) m.worker.emplace(1);
                m.pending = m.worker->run([&m, now, this, crop = m.background.crop()] { return m.work(now, config_, crop); });
            }
        }
    }
    updateTracking(now);

    SceneObject* object = cameraObject();
    Camera* camera = object ? object->getComponent<Camera>() : nullptr;
    if (!camera) return;
    if (m.pose) {
        object->transform().setPosition(glm::vec3(m.pose->position));
        object->transform().setRotation(glm::quat(m.pose->rotation));
    }
    if (m.intrinsics.width > 0) {
        CameraBackground::Fit fit = m.background.fit(engine.screenSize(), m.intrinsics);
        camera->fieldOfView = fit.fieldOfView;
        // A resized window shows another part of the same picture.
        if (fit.cropChanged && m.hasShown()) m.showAgain();
    }
}

void CameraEngine::updateTracking(double now) {
    Impl& m = *impl_;
    if (m.openError) return;
    if (m.failed) {
        reportStatus({TrackingStatus::Limited, StatusDetail::NotObserved});
        return;
    }
    if (m.seen) reportStatus({TrackingStatus::Tracked, StatusDetail::Normal});
    else if (m.lastSeen && now - *m.lastSeen <= kHoldSeconds)
        reportStatus({TrackingStatus::ExtendedTracked, StatusDetail::Normal});
    else if (m.lastSeen)
        reportStatus({TrackingStatus::Limited, StatusDetail::NotObserved});
    else
        reportStatus({TrackingStatus::NoPose, StatusDetail::Initialising});
}

std::optional<HitTestResult> CameraEngine::floorHit(korva::Engine& engine, glm::vec2 screenPoint) const {
    TrackingStatus status = trackingState().status;
    if (status != TrackingStatus::Tracked && status != TrackingStatus::ExtendedTracked) return std::nullopt;
    SceneObject* object = cameraObject();
    Camera* camera = object ? object->getComponent<Camera>() : nullptr;
    if (!camera) return std::nullopt;
    Ray ray = camera->screenPointToRay(screenPoint, engine.screenSize());
    if (ray.direction.y >= -1e-4f) return std::nullopt;
    float t = -ray.origin.y / ray.direction.y;
    if (t <= 0.0f || t > kMaxHitDistance) return std::nullopt;
    glm::vec3 p = ray.at(t);
    return HitTestResult{{p.x, 0.0f, p.z}, glm::quat(1, 0, 0, 0)};
}

std::optional<HitTestResult> CameraEngine::automaticHitTest(korva::Engine& engine) {
    return floorHit(engine, glm::vec2(engine.screenSize()) * 0.5f);
}

std::optional<HitTestResult> CameraEngine::interactiveHitTest(korva::Engine& engine, glm::vec2 screenPoint) {
    return floorHit(engine, screenPoint);
}

AnchorId CameraEngine::createAnchor(const HitTestResult& pose) {
    AnchorId id = nextAnchor_++;
    anchors_[id] = pose;
    return id;
}

std::optional<HitTestResult> CameraEngine::anchorPose(AnchorId id) const {
    auto it = anchors_.find(id);
    if (it == anchors_.end()) return std::nullopt;
    return it->second;
}

void CameraEngine::releaseAnchor(AnchorId id) { anchors_.erase(id); }

void CameraEngine::resetDeviceTracking() {
    Impl& m = *impl_;
    anchors_.clear();
    Log::info("Kamera: Tracking wird neu gestartet");
    m.filter.reset();
    m.pose.reset();
    m.measured.reset();
    m.lastSeen.reset();
    m.seen = false;
    m.retrack = true;
    if (m.pending.valid()) m.pending.wait();
    m.tracker->forget();
    if (!m.openError && !m.failed) reportStatus({TrackingStatus::NoPose, StatusDetail::Initialising});
}

std::optional<CameraEngine::Pose> CameraEngine::pose() const {
    if (!impl_->pose) return std::nullopt;
    return Pose{impl_->pose->position, impl_->pose->rotation};
}

std::optional<CameraEngine::Pose> CameraEngine::measuredPose() const {
    if (!impl_->measured || !impl_->seen) return std::nullopt;
    return Pose{impl_->measured->position, impl_->measured->rotation};
}

bool CameraEngine::markerSeen() const { return impl_->seen; }

}  // namespace korva::ar
