#pragma once

namespace korva {

// Called once a GL context is up. Under the address sanitizer the GL driver
// loaded for it (with the vendor and dispatch libraries around it) stays
// mapped when its display or window goes, where EGL and SDL would unload it:
// the few blocks the driver keeps for the whole process are then still
// reachable from its data at exit, and anything it does leak is still named
// by its library, which the leak suppression list goes by. Elsewhere a
// no-op, so a display that ends unloads its driver as usual.
void keepGlDriverLoaded();

}  // namespace korva
