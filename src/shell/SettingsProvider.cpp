/*
 * Creates the shared settings on first use and resets them by assignment.
 */
#include "SettingsProvider.h"

namespace korva {

SettingsProvider& SettingsProvider::GetInstance() {
    static SettingsProvider instance;
    return instance;
}

void SettingsProvider::resetForTests() { GetInstance() = SettingsProvider(); }

}  // namespace korva
