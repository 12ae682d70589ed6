#pragma once
#include "ScenarioRunner.h"

namespace korva {

class Engine;

// The AR layer of the desktop and headless builds (the emulator) and the
// scenario commands that steer it:
//   ar status STATUS DETAIL   STATUS: no-pose limited detected tracked extended-tracked
//                             DETAIL: normal not-observed unknown initialising relocalising
//                                     excessive-motion insufficient-features insufficient-light
//   ar floor seen|lost
//   ar camera X Y Z YAW PITCH (metres, degrees; pitch below zero looks down)
class ArCommands {
public:
    // Gives the engine a fresh emulator as Services::ar, kept for as long
    // as that engine runs (until install is called for another engine at
    // the same address).
    static void install(Engine& engine);
    // The runner with the "ar" commands added.
    static ScenarioRunner withArCommands(ScenarioRunner runner, Engine& engine);
    static std::optional<std::string> run(Engine& engine, const std::vector<std::string>& words);
};

}  // namespace korva
