#pragma once

namespace korva {

class Engine;

// Registers every scene builder of the app with the engine, by scene name.
// A new scene adds one line to registerAllScenes.
void registerAllScenes(Engine& engine);

}  // namespace korva
