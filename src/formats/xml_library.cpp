// Loads libxml2 by its shared-object name and looks up the functions the
// MARCXML reader uses.
#include "formats/xml_library.h"

#include <initializer_list>

#include "text/shared_library.h"

namespace vellumin {

namespace {

// Fills one static table and hands out its address, so the pointer stays good until the program's
// statics are destroyed. The filling itself takes no lock here: it relies on xml_library() calling
// it just once, from the initialiser of a static.
const XmlLibrary* load() {
    static XmlLibrary library;
    // Each row ties an exported name to the member that will hold its address. A member added to
    // XmlLibrary needs a row here too, or it stays nullptr even after a successful load.
    const std::initializer_list<LibraryFunction> functions = {
        {"xmlCreatePushParserCtxt", library.push_parser_create},
        {"xmlCtxtUseOptions", library.parser_options},
        {"xmlParseChunk", library.parse_chunk},
        {"xmlFreeParserCtxt", library.parser_free},
        {"xmlFreeDoc", library.doc_free},
        {"xmlSAXVersion", library.sax_version},
        {"xmlSAX2StartElementNs", library.sax_start_element},
        {"xmlSAX2EndElementNs", library.sax_end_element},
        {"xmlSAX2Characters", library.sax_characters},
        {"xmlSAX2CDataBlock", library.sax_cdata},
        {"xmlSAX2Reference", library.sax_reference},
        {"xmlGetDocEntity", library.doc_entity},
        {"xmlUnlinkNode", library.node_unlink},
        {"xmlFreeNode", library.node_free},
        {"xmlSetGenericErrorFunc", library.set_generic_error},
        {"xmlSetStructuredErrorFunc", library.set_structured_error},
        {"xmlBufferCreate", library.text_create},
        {"xmlBufferFree", library.text_free},
        {"xmlNodeDump", library.node_dump},
        {"xmlBufferContent", library.text_content},
        {"xmlBufferLength", library.text_length},
    };
    // On failure the table is withheld, so callers need to test only this one pointer, not each
    // member.
    return load_shared_library(VELLUMIN_XML2_SONAME, functions) ? &library : nullptr;
}

}  // namespace

const XmlLibrary* xml_library() {
    static const XmlLibrary* const library = load();  // once, whichever thread comes first
    return library;
}

}  // namespace vellumin
