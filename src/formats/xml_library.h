// libxml2's push parser and the tree functions the MARCXML reader uses,
// loaded by libxml2's own shared-object name the first time a MARCXML file is
// opened. libyaz links libxml2, and yaz_marc_read_xml reads the nodes this
// parser builds, so both must use the one libxml2: the build checks that this
// name is among the libraries libyaz needs, and the dynamic linker keeps one
// copy of a shared object by its name, so whichever of the two is loaded first,
// the other is given the same libxml2.
#pragma once

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

namespace vellumin {

struct XmlLibrary {
    decltype(&xmlCreatePushParserCtxt) push_parser_create = nullptr;
    decltype(&xmlCtxtUseOptions) parser_options = nullptr;
    decltype(&xmlParseChunk) parse_chunk = nullptr;
    decltype(&xmlFreeParserCtxt) parser_free = nullptr;
    decltype(&xmlFreeDoc) doc_free = nullptr;

    // The default tree builders, which the reader's own handlers call on to.
    decltype(&xmlSAXVersion) sax_version = nullptr;
    decltype(&xmlSAX2StartElementNs) sax_start_element = nullptr;
    decltype(&xmlSAX2EndElementNs) sax_end_element = nullptr;
    decltype(&xmlSAX2Characters) sax_characters = nullptr;
    decltype(&xmlSAX2CDataBlock) sax_cdata = nullptr;
    decltype(&xmlSAX2Reference) sax_reference = nullptr;

    decltype(&xmlGetDocEntity) doc_entity = nullptr;
    decltype(&xmlUnlinkNode) node_unlink = nullptr;
    decltype(&xmlFreeNode) node_free = nullptr;
    decltype(&xmlSetGenericErrorFunc) set_generic_error = nullptr;
    decltype(&xmlSetStructuredErrorFunc) set_structured_error = nullptr;

    // A node written out as text.
    decltype(&xmlBufferCreate) text_create = nullptr;
    decltype(&xmlBufferFree) text_free = nullptr;
    decltype(&xmlNodeDump) node_dump = nullptr;
    decltype(&xmlBufferContent) text_content = nullptr;
    decltype(&xmlBufferLength) text_length = nullptr;
};

// The library, loaded on the first call from whichever thread makes it; nullptr
// when it cannot be loaded, and then on every later call too.
const XmlLibrary* xml_library();

}  // namespace vellumin
