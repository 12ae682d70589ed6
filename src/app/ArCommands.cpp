/*
 * Keeps one emulator per engine address in a process-wide map and passes a scenario's "ar" words
 * to whichever emulator the engine's services hold when the command runs.
 */
#include "ArCommands.h"

#include <map>
#include <memory>

#include "platform/ar/Emulator.h"
#include "platform/engine/Engine.h"

namespace korva {
namespace {

std::map<const Engine*, std::unique_ptr<ar::Emulator>>& emulators() {
    static std::map<const Engine*, std::unique_ptr<ar::Emulator>> list;
    return list;
}

}  // namespace

void ArCommands::install(Engine& engine) {
    auto& slot = emulators()[&engine];
    // This destroys any emulator kept for the same address, so the services pointer must be set
    // again right after.
    slot = std::make_unique<ar::Emulator>();
    engine.services().ar = slot.get();
}

ScenarioRunner ArCommands::withArCommands(ScenarioRunner runner, Engine& engine) {
    runner.addCommand("ar", [&engine](const std::vector<std::string>& words) { return run(engine, words); });
    return runner;
}

std::optional<std::string> ArCommands::run(Engine& engine, const std::vector<std::string>& words) {
    // Null when no AR layer is set or when it is another ar::Engine, such as the camera.
    auto* emulator = dynamic_cast<ar::Emulator*>(engine.services().ar);
    if (!emulator) return "this build's AR layer takes no scripted commands (no emulator)";
    return emulator->command(words);
}

}  // namespace korva
