/*
 * Creates the one shared flag holder on its first use.
 */
#include "WebServiceProvider.h"

namespace korva {

WebServiceProvider& WebServiceProvider::Instance() {
    static WebServiceProvider provider;
    return provider;
}

}  // namespace korva
