/*
 * Keeps one status per process; a reset overwrites it in place.
 */
#include "CatalogueStatus.h"

namespace korva {

CatalogueStatus& CatalogueStatus::instance() {
    static CatalogueStatus status;
    return status;
}

void CatalogueStatus::resetForTests() { instance() = CatalogueStatus{}; }

}  // namespace korva
