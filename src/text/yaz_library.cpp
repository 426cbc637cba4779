// Loads libyaz by its shared-object name and looks up the functions the
// decoding, the record writers and the readers use.
#include "text/yaz_library.h"

#include <atomic>
#include <initializer_list>
#include <type_traits>

#include "text/shared_library.h"

namespace vellumin {

namespace {

// Checks the type spelt by hand in the header against libyaz's own declaration, so that a mismatch
// stops the build instead of calling through a wrongly typed pointer.
static_assert(std::is_same_v<decltype(YazLibrary::marc_read_xml), decltype(&yaz_marc_read_xml)>,
              "marc_read_xml is not of yaz_marc_read_xml's type");

// Atomic because yaz_library_loaded() may read it while another thread is inside load().
std::atomic<bool> loaded{false};

const YazLibrary* load() {
    // Static, so the address returned stays valid after this call.
    static YazLibrary library;
    const std::initializer_list<LibraryFunction> functions = {
        {"yaz_iconv_open", library.iconv_open},
        {"yaz_iconv_close", library.iconv_close},
        {"yaz_iconv", library.iconv},
        {"yaz_iconv_error", library.iconv_error},
        {"yaz_marc_create", library.marc_create},
        {"yaz_marc_destroy", library.marc_destroy},
        {"yaz_marc_xml", library.marc_xml},
        {"yaz_marc_reset", library.marc_reset},
        {"yaz_marc_set_leader", library.marc_set_leader},
        {"yaz_marc_add_controlfield", library.marc_add_controlfield},
        {"yaz_marc_add_datafield", library.marc_add_datafield},
        {"yaz_marc_add_subfield", library.marc_add_subfield},
        {"yaz_marc_write_mode", library.marc_write_mode},
        {"yaz_marc_enable_collection", library.marc_enable_collection},
        {"yaz_marc_write_trailer", library.marc_write_trailer},
        {"yaz_marc_read_xml", library.marc_read_xml},
        {"yaz_marc_read_json_node", library.marc_read_json_node},
        {"json_parse2", library.json_parse},
        {"json_remove_node", library.json_remove},
        {"wrbuf_alloc", library.buffer_alloc},
        {"wrbuf_destroy", library.buffer_destroy},
        {"wrbuf_rewind", library.buffer_rewind},
    };
    if (!load_shared_library(VELLUMIN_YAZ_SONAME, functions)) return nullptr;
    // Set only once every pointer is filled: a library lacking one name leaves it false.
    loaded = true;
    return &library;
}

}  // namespace

const YazLibrary* yaz_library() {
    // Other threads arriving during the first call wait here until load() returns, so none sees a
    // table partly filled.
    static const YazLibrary* const library = load();  // once, whichever thread comes first
    return library;
}

// Never starts a load itself: false before the first yaz_library() call and after a failed one.
bool yaz_library_loaded() {
    return loaded;
}

}  // namespace vellumin
