/*
 * Under the address sanitizer, collects the paths of the loaded GL driver libraries and then
 * reopens each so that it can no longer be unloaded; in other builds it does nothing.
 */
#include "GlDriverPin.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>
#endif

namespace korva {

#if defined(__SANITIZE_ADDRESS__)
void keepGlDriverLoaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            const char* name = info->dlpi_name;
            // The main program usually reports an empty name, which matches none of these.
            if (name && (std::strstr(name, "/dri/") || std::strstr(name, "libEGL_mesa") ||
                         std::strstr(name, "libGLX_mesa") || std::strstr(name, "libGLdispatch")))
                static_cast<std::vector<std::string>*>(out)->push_back(name);
            // Zero keeps the walk going; any other value would end it at this library.
            return 0;
        },
        &drivers);
    // Outside the walk: dlopen there would wait on the loader lock it holds.
    for (const std::string& driver : drivers) dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#else
void keepGlDriverLoaded() {}
#endif

}  // namespace korva
