#pragma once
#include "platform/engine/Engine.h"

namespace korva {

class Device;

// Lets the device advance what runs on its own (location start-up, finished
// page openers) once a frame, on engine time.
class DeviceTickSystem : public EngineSystem {
public:
    explicit DeviceTickSystem(Device& device) : device_(device) {}
    void beforeUpdate(Engine& engine) override;

private:
    Device& device_;
};

}  // namespace korva
