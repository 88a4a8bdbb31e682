/*
 * Loads libraries and looks up their functions, tracing the loader's reason when either fails.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

#include "platform/trace.h"

namespace platform {

void* OpenLibrary(const char* soname) {
    void* lib = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!lib) trace("%s cannot be loaded: %s\n", soname, ::dlerror());
    return lib;
}

void* LibraryFunction(void* lib, const char* name) {
    ::dlerror();
    // dlerror was cleared just above, so the message read on failure belongs to this lookup.
    void* f = ::dlsym(lib, name);
    if (!f) {
        const char* why = ::dlerror();  // names the library and the function
        trace("%s, which this program needs\n", why ? why : name);
    }
    return f;
}

}  // namespace platform
