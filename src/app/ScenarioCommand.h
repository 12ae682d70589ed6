#pragma once
#include <string>
#include <vector>

namespace korva {

enum class CommandKind {
    Frames,       // numbers[0] frames
    Seconds,      // numbers[0] seconds of virtual time
    UntilScene,   // words[0] scene, timeout
    UntilLog,     // words[0] text, timeout
    Press,        // words[0] name
    Tap,          // numbers x y
    TouchDown,    // numbers id x y
    TouchMove,
    TouchUp,
    Drag,         // numbers x0 y0 x1 y1 frames
    TouchBatch,   // numbers: phase (0 down, 1 move, 2 up), id, x, y for each event; all in one frame
    Location,     // words[0] on/off/set, numbers lat lon for set
    Permission,   // words[0] name, words[1] grant/deny
    Network,      // words[0] on/off
    ExpectScene,  // words[0] name
    ExpectActive, // words[0] name, words[1] true/false
    ExpectText,   // words[0] name, words[1] text
    ExpectPref,   // words[0] key, words[1] value
    ExpectFile,   // words[0] relative path, words[1] exists/missing
    ExpectLog,    // words[0] text
    Dump,         // words[0] tree/prefs/log/urls/files, words[1] file
    Screenshot,   // words[0] file
    Extension,    // verb, words: handed to a registered command table (ar ...)
};

// One line of a scenario script, checked for shape when the script is read,
// so a typo fails before the first frame runs.
struct ScenarioCommand {
    int line = 0;
    CommandKind kind = CommandKind::Frames;
    std::string verb;
    std::vector<std::string> words;
    std::vector<double> numbers;
    double timeout = 60.0;  // real seconds, for until
    std::string source;     // the line as read (no comment), for messages
};

}  // namespace korva
