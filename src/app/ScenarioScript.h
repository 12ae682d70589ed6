#pragma once
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ScenarioCommand.h"

namespace korva {

struct ScenarioParseError {
    int line = 0;
    std::string message;
    std::string text() const { return "line " + std::to_string(line) + ": " + message; }
};

// A scenario script: one command a line, `#` starts a comment, "double quotes"
// keep blanks (with \" and \\ inside). `extensionVerbs` are first words that
// other modules registered (e.g. "ar"); their arguments are handed over as
// words after the shape checks this reader knows for them.
class ScenarioScript {
public:
    static std::variant<ScenarioScript, ScenarioParseError> parse(std::string_view text,
                                                                  const std::set<std::string>& extensionVerbs = {});
    const std::vector<ScenarioCommand>& commands() const { return commands_; }

private:
    std::vector<ScenarioCommand> commands_;
};

}  // namespace korva
