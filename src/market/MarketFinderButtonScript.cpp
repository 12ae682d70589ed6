#include "MarketFinderButtonScript.h"

#include "WebServiceProvider.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"

namespace korva {

void MarketFinderButtonScript::myClickListener() {
    if (Device* device = engine().services().device) {
        // The person asked for a market just now: a refusal from earlier may
        // be reconsidered, so ask again rather than fail silently.
        if (device->permission(Device::kLocationPermission) != PermissionState::Granted)
            device->askAgain(Device::kLocationPermission);
    }
    WebServiceProvider::Instance().getValues = true;
}

}  // namespace korva
