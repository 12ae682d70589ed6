/*
 * Turns the program's arguments into an AppOptions, or into a CommandLineError that holds the
 * message for the first thing found wrong. The parse from argc and argv only builds a vector and
 * hands it to the other parse, which walks it once from left to right. Flags are handled in that
 * loop, while options with a value are looked up in a table of setters that check the text and
 * write it into the options. Rules that span several options are checked after the walk, so their
 * order on the command line does not matter.
 */
#include "CommandLine.h"

#include <charconv>
#include <functional>
#include <map>

namespace korva {
namespace {

// Accepts a whole decimal number above zero and nothing else. Empty text, a leading space or plus
// sign, trailing characters and values too large for an int all give nullopt: "12a" stops at the
// "a", so end falls short of the text's end.
std::optional<int> parsePositive(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

// "1080x1920": both sides positive; anything larger than a big monitor is a typo.
std::optional<glm::ivec2> parseSize(const std::string& text) {
    // Splits at the first lowercase x: "1080x1920" gives "1080" and "1920". In "1x2x3" the second
    // part is "2x3", which parsePositive refuses. 16384 itself still passes.
    auto x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    auto w = parsePositive(std::string_view(text).substr(0, x));
    auto h = parsePositive(std::string_view(text).substr(x + 1));
    if (!w || !h || *w > 16384 || *h > 16384) return std::nullopt;
    return glm::ivec2{*w, *h};
}

using Setter = std::function<std::optional<std::string>(AppOptions&, const std::string&)>;

// Built on the first call and shared by later ones. A setter returns nullopt when it took the
// value, or the full error message when it did not.
const std::map<std::string, Setter>& valueOptions() {
    static const std::map<std::string, Setter> options = {
        {"--data", [](AppOptions& o, const std::string& v) -> std::optional<std::string> {
             o.dataDir = v;
             return std::nullopt;
         }},
        {"--settings", [](AppOptions& o, const std::string& v) -> std::optional<std::string> {
             o.settingsFile = v;
             return std::nullopt;
         }},
        {"--script", [](AppOptions& o, const std::string& v) -> std::optional<std::string> {
             o.scriptFile = v;
             return std::nullopt;
         }},
        {"--start-scene", [](AppOptions& o, const std::string& v) -> std::optional<std::string> {
             o.startScene = v;
             return std::nullopt;
         }},
        {"--log", [](AppOptions& o, const std::string& v) -> std::optional<std::string> {
             o.logFile = v;
             return std::nullopt;
         }},
        {"--size", [](AppOptions& o, const std::string& v) -> std::optional<std::string> {
             auto size = parseSize(v);
             if (!size) return "--size wants WIDTHxHEIGHT in pixels, e.g. 1080x1920, not '" + v + "'";
             o.size = size;
             return std::nullopt;
         }},
        {"--camera", [](AppOptions& o, const std::string& v) -> std::optional<std::string> {
             o.camera = v;
             return std::nullopt;
         }},
        {"--camera-fov", [](AppOptions& o, const std::string& v) -> std::optional<std::string> {
             double degrees = 0;
             auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), degrees);
             // from_chars also reads "nan", and a NaN fails every comparison. Asking for "not
             // inside the range" therefore refuses it, where "below 10 or above 170" would let it
             // through.
             if (ec != std::errc() || end != v.data() + v.size() || !(degrees >= 10.0 && degrees <= 170.0))
                 return "--camera-fov wants the horizontal field of view in degrees, 10 to 170, not '" + v + "'";
             o.cameraFov = degrees;
             return std::nullopt;
         }},
        {"--camera-calibration", [](AppOptions& o, const std::string& v) -> std::optional<std::string> {
             o.cameraCalibration = v;
             return std::nullopt;
         }},
        {"--write-marker", [](AppOptions& o, const std::string& v) -> std::optional<std::string> {
             o.writeMarker = v;
             return std::nullopt;
         }},
        {"--renderer", [](AppOptions& o, const std::string& v) -> std::optional<std::string> {
             if (v == "gl") o.renderer = RendererKind::Gl;
             else if (v == "null") o.renderer = RendererKind::Null;
             else return "--renderer is gl or null, not '" + v + "'";
             return std::nullopt;
         }},
    };
    return options;
}

}  // namespace

std::variant<AppOptions, CommandLineError> CommandLine::parse(const std::vector<std::string>& args) {
    AppOptions options;
    // A repeated option overwrites the earlier value. --help does not end the walk, so a mistake
    // after it is still reported as an error.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--headless") {
            options.mode = RunMode::Headless;
            continue;
        }
        if (arg == "--camera-loop") {
            options.cameraLoop = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        auto option = valueOptions().find(arg);
        if (option == valueOptions().end()) return CommandLineError{"unknown option '" + arg + "'"};
        // "--data --headless" is a forgotten value, not a folder named "--headless".
        if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0)
            return CommandLineError{arg + " needs a value"};
        // The increment steps over the value so that the loop does not read it as an option. The
        // check above has made sure that it exists.
        if (auto error = option->second(options, args[++i])) return CommandLineError{*error};
    }
    if (!options.camera && (options.cameraLoop || options.cameraFov || options.cameraCalibration))
        return CommandLineError{"--camera-loop, --camera-fov and --camera-calibration need --camera SOURCE"};
    if (options.cameraFov && options.cameraCalibration)
        return CommandLineError{"--camera-fov or --camera-calibration, not both (the calibration knows the lens)"};
    return options;
}

std::variant<AppOptions, CommandLineError> CommandLine::parse(int argc, char** argv) {
    std::vector<std::string> args;
    // Starts at 1 because argv[0] is by convention the program's name.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return parse(args);
}

std::string CommandLine::usage() {
    return "usage: korva [--headless] [--data DIR] [--settings FILE] [--script FILE]\n"
           "             [--start-scene NAME] [--size WxH] [--renderer gl|null] [--log FILE]\n"
           "             [--camera SOURCE [--camera-loop] [--camera-fov DEG | --camera-calibration FILE]]\n"
           "       korva --write-marker FILE.png\n";
}

}  // namespace korva
