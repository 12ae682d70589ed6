#include "MarketFinderButtonScript.h"

#include "WebServiceProvider.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"

namespace korva {

void MarketFinderButtonScript::myClickListener() {
    if (Device* device = engine().services().device) {
        if (device->permission(Device::kLocationPermission) != PermissionState::Granted)
            device->requestPermission(Device::kLocationPermission);
    }
    WebServiceProvider::Instance().getValues = true;
}

}  // namespace korva
