// libyaz's character conversions, its MARC writers and its readers of MARCXML
// and MARC-in-JSON, loaded the first time a MARC-8 or ISO 5426 text is decoded,
// a record is written in a converted format or a file in one of those formats is
// opened, rather than when the program starts: the library brings some thirty
// others with it (XML, XSLT, TLS, ICU), and loading them costs every start-up
// milliseconds that a file in any other character set never needs. This is the
// one loader of libyaz: the decoding here and the readers and writers of
// formats/ (which sits above this library) all take it from here.
#pragma once

#include <yaz/json.h>
#include <yaz/marcdisp.h>
#include <yaz/wrbuf.h>
#include <yaz/yaz-iconv.h>

// libxml2's node, which yaz_marc_read_xml reads: <yaz/marcdisp.h> declares that
// function only where YAZ_HAVE_XML2 is defined, which a file that includes this
// header need not do, so its type is spelt out below.
struct _xmlNode;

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
    // A record read from a MARCXML element or a MARC-in-JSON object.
    int (*marc_read_xml)(yaz_marc_t marc, const _xmlNode* node) = nullptr;
    decltype(&yaz_marc_read_json_node) marc_read_json_node = nullptr;
    decltype(&json_parse2) json_parse = nullptr;
    decltype(&json_remove_node) json_remove = nullptr;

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
