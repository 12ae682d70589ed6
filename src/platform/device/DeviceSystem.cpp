/*
 * Hands the engine clock's time to the device before updates.
 */
#include "DeviceSystem.h"

#include "Device.h"

namespace korva {

void DeviceSystem::beforeUpdate(Engine& engine) { device_.tick(engine.clock().time()); }

}  // namespace korva
