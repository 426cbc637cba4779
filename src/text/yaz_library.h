// libyaz's character conversions and its MARC writers, loaded the first time a
// MARC-8 or ISO 5426 text is decoded or a record is written in a converted
// format, rather than when the program starts: the library brings some thirty
// others with it (XML, XSLT, TLS, ICU), and loading them costs every start-up
// milliseconds that a file in any other character set never needs.
#pragma once

#include <yaz/marcdisp.h>
#include <yaz/wrbuf.h>
#include <yaz/yaz-iconv.h>

namespace vellumin {

struct YazLibrary {
    decltype(&yaz_iconv_open) iconv_open = nullptr;
    decltype(&yaz_iconv_close) iconv_close = nullptr;
    decltype(&yaz_iconv) iconv = nullptr;
    decltype(&yaz_iconv_error) iconv_error = nullptr;

    // A record built field by field and written in one of the YAZ_MARC_ modes.
    decltype(&yaz_marc_create) marc_create = nullptr;
    decltype(&yaz_marc_destroy) marc_destroy = nullptr;
    decltype(&yaz_marc_xml) marc_xml = nullptr;
    decltype(&yaz_marc_reset) marc_reset = nullptr;
    decltype(&yaz_marc_set_leader) marc_set_leader = nullptr;
    decltype(&yaz_marc_add_controlfield) marc_add_controlfield = nullptr;
    decltype(&yaz_marc_add_datafield) marc_add_datafield = nullptr;
    decltype(&yaz_marc_add_subfield) marc_add_subfield = nullptr;
    decltype(&yaz_marc_write_mode) marc_write_mode = nullptr;
    decltype(&yaz_marc_enable_collection) marc_enable_collection = nullptr;
    decltype(&yaz_marc_write_trailer) marc_write_trailer = nullptr;
    decltype(&wrbuf_alloc) buffer_alloc = nullptr;
    decltype(&wrbuf_destroy) buffer_destroy = nullptr;
    decltype(&wrbuf_rewind) buffer_rewind = nullptr;
};

// The library, loaded on the first call from whichever thread makes it; nullptr
// when it cannot be loaded, and then on every later call too.
const YazLibrary* yaz_library();

// Whether an earlier yaz_library() call has loaded it.
bool yaz_library_loaded();

}  // namespace vellumin
