#pragma once
#include "platform/engine/Engine.h"

namespace korva {

class Device;

// Ticks the device once a frame with the engine's time, ahead of the
// components' per-frame steps, so a location start-up or a finished page
// opener shows in the same frame's queries.
class DeviceSystem : public EngineSystem {
public:
    explicit DeviceSystem(Device& device) : device_(device) {}
    void beforeUpdate(Engine& engine) override;

private:
    Device& device_;
};

}  // namespace korva
