#pragma once
#include <string>
#include <variant>
#include <vector>

#include "AppOptions.h"

namespace korva {

struct CommandLineError {
    std::string message;
};

// The korva command line:
//   korva [--headless] [--data DIR] [--settings FILE] [--script FILE]
//         [--start-scene NAME] [--size WxH] [--renderer gl|null] [--log FILE]
//         [--camera SOURCE [--camera-loop] [--camera-fov DEG | --camera-calibration FILE]]
//   korva --write-marker FILE.png
class CommandLine {
public:
    static std::variant<AppOptions, CommandLineError> parse(const std::vector<std::string>& args);
    static std::variant<AppOptions, CommandLineError> parse(int argc, char** argv);
    static std::string usage();
};

}  // namespace korva
