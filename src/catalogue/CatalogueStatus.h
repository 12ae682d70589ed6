#pragma once
#include <string>

namespace korva {

// What the last start-up check found out about the catalogue service, kept
// for the home menu, which tells the person: offline with the catalogue of
// which day, or that "Aktualisieren" found nothing newer. Process-wide like
// the app state; only the main thread touches it.
struct CatalogueStatus {
    bool offline = false;
    std::string offlineReason;
    // Set when the person asks for an update from home; the check then
    // says when there is nothing newer.
    bool updateAsked = false;
    bool upToDate = false;

    static CatalogueStatus& instance();
    // A test's new app start in the same process.
    static void resetForTests();
};

}  // namespace korva
