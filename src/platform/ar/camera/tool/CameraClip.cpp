// korva-camera-clip: writes a camera picture or a short video of a wooden
// floor with the printed marker on it, seen from known poses, for trying the
// camera backend without a camera (the tour runs the app on one).
//
//   korva-camera-clip OUT.avi|OUT.png [--size WxH] [--fov DEG] [--frames N]
//                     [--still N] [--sway DEG] [--distance M] [--height M]
//                     [--marker-size M]
//
// The camera stands `distance` from the marker, `height` above the floor,
// holds still for the first `still` frames and then sways `sway` degrees to
// either side and back over the rest; a picture is the first frame. Videos
// are Motion-JPEG in AVI through OpenCV's FFmpeg backend. It prints where
// the marker's centre is in the first frame (pixels from the top left), so
// a script knows where to tap.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <opencv2/calib3d.hpp>

#include "platform/ar/camera/MarkerFloorRenderer.h"

using namespace korva::ar;

namespace {

bool number(const std::string& text, double& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

int usage(const std::string& problem) {
    std::cerr << "korva-camera-clip: " << problem << "\n"
              << "usage: korva-camera-clip OUT.avi|OUT.png [--size WxH] [--fov DEG] [--frames N]\n"
                 "                         [--still N] [--sway DEG] [--distance M] [--height M]\n"
                 "                         [--marker-size M]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage("no output file");
    std::string out = args[0];
    int width = 720, height = 1280, frames = 90, still = 0;
    double fov = 45, distance = 1.8, cameraHeight = 1.3, side = 0.20, sway = 12;
    for (std::size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return usage(args[i] + " needs a value");
        const std::string &key = args[i], &value = args[i + 1];
        double v = 0;
        if (key == "--size") {
            auto x = value.find('x');
            double w = 0, h = 0;
            if (x == std::string::npos || !number(value.substr(0, x), w) || !number(value.substr(x + 1), h) || w < 64 ||
                h < 64 || w > 4096 || h > 4096)
                return usage("--size wants WxH");
            width = static_cast<int>(w);
            height = static_cast<int>(h);
        } else if (!number(value, v) || v < 0) {
            return usage(key + " wants a number, not '" + value + "'");
        } else if (key == "--still") still = static_cast<int>(v);
        else if (key == "--sway") sway = v;
        else if (v <= 0) return usage(key + " wants a positive number");
        else if (key == "--fov") fov = v;
        else if (key == "--frames") frames = static_cast<int>(v);
        else if (key == "--distance") distance = v;
        else if (key == "--height") cameraHeight = v;
        else if (key == "--marker-size") side = v;
        else return usage("unknown option " + key);
    }
    if (cameraHeight >= distance) return usage("--height must be less than --distance");

    MarkerFloorRenderer renderer(side);
    CameraIntrinsics k = CameraIntrinsics::fromHorizontalFov(fov, width, height);
    // Looking a little past the marker, so it sits in the lower half of the
    // picture as it does when a person points a phone at the floor ahead.
    auto poseAt = [&](int i) {
        int moving = frames - still;
        double t = i < still || moving <= 1 ? 0.0 : static_cast<double>(i - still) / (moving - 1);
        double bearing = sway * std::sin(t * 2 * 3.14159265358979);
        return MarkerFloorRenderer::lookingAtMarker(distance, cameraHeight, bearing, 0.0, glm::dvec3(0, 0, 0.25));
    };
    auto frameAt = [&](int i) {
        MarkerFloorRenderer::Options o;
        o.noiseSeed = static_cast<std::uint64_t>(i + 1);
        return renderer.render(poseAt(i), k, o);
    };

    cv::Vec3d rvec, tvec;
    MarkerTracker::markerInCamera(poseAt(0), rvec, tvec);
    std::vector<cv::Point3f> centre = {{0, 0, 0}};
    std::vector<cv::Point2f> pixel;
    cv::projectPoints(centre, rvec, tvec, MarkerTracker::cameraMatrix(k), MarkerTracker::distortion(k), pixel);
    std::cout << "korva-camera-clip: marker centre at " << pixel[0].x << " " << pixel[0].y << "\n";

    std::string ext = std::filesystem::path(out).extension().string();
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") {
        if (!cv::imwrite(out, frameAt(0))) return usage("cannot write " + out);
        std::cout << "korva-camera-clip: " << out << " (" << width << "x" << height << ")\n";
        return 0;
    }
    cv::VideoWriter writer(out, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30,
                           cv::Size(width, height));
    if (!writer.isOpened()) return usage("cannot write the video " + out);
    for (int i = 0; i < frames; ++i) writer.write(frameAt(i));
    writer.release();
    std::cout << "korva-camera-clip: " << out << " (" << frames << " frames, " << width << "x" << height << ")\n";
    return 0;
}
