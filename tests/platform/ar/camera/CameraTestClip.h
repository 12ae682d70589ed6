#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "platform/ar/camera/CameraIntrinsics.h"
#include "platform/ar/camera/MarkerFloorRenderer.h"

namespace korva::ar::test {

// A folder of its own for each test, so tests running side by side never
// share a clip.
std::filesystem::path testFolder();

// One picture of a clip: where the camera stood and whether the marker lay there.
struct ClipFrame {
    CameraPose pose;
    bool withMarker = true;
};

// Writes the frames as a Motion-JPEG AVI (quality high enough that the
// compression is not what the accuracy measures), each with its own noise;
// `fourcc`: another codec OpenCV's FFmpeg writer knows.
std::string writeClip(const std::string& name, const std::vector<ClipFrame>& frames, const CameraIntrinsics& k,
                      double noiseSigma = 2.0, int fourcc = cv::VideoWriter::fourcc('M', 'J', 'P', 'G'));
// Every picture of a video, as the camera backend reads it back.
std::vector<cv::Mat> readClip(const std::string& path);

// Angle in degrees between two cameras' view directions.
double viewAngleDegrees(const glm::dquat& a, const glm::dquat& b);

}  // namespace korva::ar::test
