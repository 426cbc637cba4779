// Loading a shared library by its shared-object name with dlopen, on first
// need, and looking up the functions a loader's table names: libyaz's loader
// (text/yaz_library.h) and libxml2's (formats/xml_library.h) both load this way.
// A library loaded stays loaded until the process ends.
#pragma once

#include <initializer_list>

namespace vellumin {

// A function to look up: its name in the library, and the pointer it is put in.
struct LibraryFunction {
    template <typename Function>
    LibraryFunction(const char* name, Function& function)
        : name(name), slot(&function), assign([](void* slot, void* address) {
              *static_cast<Function*>(slot) = reinterpret_cast<Function>(address);
          }) {}

    const char* name;
    void* slot;
    void (*assign)(void* slot, void* address);
};

// Loads the library and puts every function in its pointer; false, the library
// closed again, when it cannot be loaded or lacks one of them.
bool load_shared_library(const char* soname, std::initializer_list<LibraryFunction> functions);

}  // namespace vellumin
