// Loads libyaz by its shared-object name with dlopen and looks up the four
// functions the decoding uses. The library stays loaded until the process ends.
#include "screen/yaz_library.h"

#include <dlfcn.h>

#include <atomic>

namespace vellumin {

namespace {

// Lets yaz_library_loaded() answer without starting a load itself; atomic because one thread may
// ask while another is still inside load().
std::atomic<bool> loaded{false};

// Function is deduced from the member passed in, so the cast takes libyaz's own declared type and
// each name must be paired with its matching member.
template <typename Function>
bool look_up(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

const YazLibrary* load() {
    void* handle = dlopen(VELLUMIN_YAZ_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static YazLibrary library;
    if (!look_up(handle, "yaz_iconv_open", library.iconv_open) ||
        !look_up(handle, "yaz_iconv_close", library.iconv_close) || !look_up(handle, "yaz_iconv", library.iconv) ||
        !look_up(handle, "yaz_iconv_error", library.iconv_error)) {
        dlclose(handle);
        return nullptr;
    }
    loaded = true;
    return &library;
}

}  // namespace

const YazLibrary* yaz_library() {
    static const YazLibrary* const library = load();  // once, whichever thread comes first
    return library;
}

bool yaz_library_loaded() {
    return loaded;
}

}  // namespace vellumin
