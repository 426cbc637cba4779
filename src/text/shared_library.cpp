/*
 * Opens a library and fills the caller's function pointers in table order, giving up at the first
 * missing name.
 */
#include "text/shared_library.h"

#include <dlfcn.h>

namespace vellumin {

bool load_shared_library(const char* soname, std::initializer_list<LibraryFunction> functions) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    for (const LibraryFunction& function : functions) {
        void* address = dlsym(handle, function.name);
        if (address == nullptr) {
            // Pointers already filled are left dangling, so after false none may be used.
            dlclose(handle);
            return false;
        }
        function.assign(function.slot, address);
    }
    return true;
}

}  // namespace vellumin
