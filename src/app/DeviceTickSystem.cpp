/*
 * Passes the engine clock's time to the device before each update.
 */
#include "DeviceTickSystem.h"

#include "platform/device/Device.h"

namespace korva {

void DeviceTickSystem::beforeUpdate(Engine& engine) { device_.tick(engine.clock().time()); }

}  // namespace korva
