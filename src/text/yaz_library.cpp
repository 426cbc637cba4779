// Loads libyaz by its shared-object name with dlopen and looks up the functions
// the decoding and the record writers use. The library stays loaded until the
// process ends.
#include "text/yaz_library.h"

#include <dlfcn.h>

#include <atomic>

namespace vellumin {

namespace {

std::atomic<bool> loaded{false};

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
        !look_up(handle, "yaz_iconv_error", library.iconv_error) ||
        !look_up(handle, "yaz_marc_create", library.marc_create) ||
        !look_up(handle, "yaz_marc_destroy", library.marc_destroy) ||
        !look_up(handle, "yaz_marc_xml", library.marc_xml) || !look_up(handle, "yaz_marc_reset", library.marc_reset) ||
        !look_up(handle, "yaz_marc_set_leader", library.marc_set_leader) ||
        !look_up(handle, "yaz_marc_add_controlfield", library.marc_add_controlfield) ||
        !look_up(handle, "yaz_marc_add_datafield", library.marc_add_datafield) ||
        !look_up(handle, "yaz_marc_add_subfield", library.marc_add_subfield) ||
        !look_up(handle, "yaz_marc_write_mode", library.marc_write_mode) ||
        !look_up(handle, "yaz_marc_enable_collection", library.marc_enable_collection) ||
        !look_up(handle, "yaz_marc_write_trailer", library.marc_write_trailer) ||
        !look_up(handle, "wrbuf_alloc", library.buffer_alloc) ||
        !look_up(handle, "wrbuf_destroy", library.buffer_destroy) ||
        !look_up(handle, "wrbuf_rewind", library.buffer_rewind)) {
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
