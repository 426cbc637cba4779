// Which schema describes a record, where its file lies, and the schemas loaded
// so far. A schema is read from its file the first time a record of its
// flavour needs it, not at start-up: the MARC 21 file is two megabytes of
// JSON that a run which never shows a name has no use for. A schema once
// loaded stays loaded for the process, whichever shelf asked for it, as a
// library loaded on first use does; a file that cannot be loaded is tried
// once per shelf, and its error stays on the shelf for the messages until
// forget_failed_schema lets the next call try again.
#pragma once

#include <memory>
#include <string>

#include "marc/marc.h"
#include "schema/schema_load.h"

namespace vellumin {

enum class SchemaFlavour { Marc21, Unimarc };
inline constexpr int SCHEMA_FLAVOURS = 2;

// USMARC (and a file of no known flavour) reads as MARC 21; UNIMARC and
// RUSMARC share the UNIMARC schema.
SchemaFlavour schema_flavour(MarcFormat format);

// Where Debian's libmarc-schema-perl puts the MARC 21 Bibliographic schema.
inline constexpr const char* MARC21_SCHEMA_PATH = "/usr/share/perl5/auto/share/dist/MARC-Schema/marc-schema.json";
// The Debian package that brings it.
inline constexpr const char* MARC21_SCHEMA_PACKAGE = "libmarc-schema-perl";

struct SchemaPaths {
    std::string marc21;
    std::string unimarc;
};

// MARC21_SCHEMA_PATH, and the UNIMARC schema this program carries: in the
// build tree next to the binary (data/schema/unimarc.json), or where it is
// installed, found from the binary (../share/vellumin/schema/unimarc.json) or
// under the prefix it was built for.
SchemaPaths installed_schema_paths();

struct SchemaShelf {
    SchemaPaths paths = installed_schema_paths();
    std::shared_ptr<const SchemaLoad> loads[SCHEMA_FLAVOURS];
};

// The flavour's schema, loaded from its path on the first call (or found
// loaded from that path already). The reference stays good for the shelf's
// life, a failure's until forget_failed_schema.
const SchemaLoad& shelf_schema(SchemaShelf& shelf, SchemaFlavour flavour);
// When the flavour's schema failed to load, the next shelf_schema tries its
// file again: the user may have installed it meanwhile.
void forget_failed_schema(SchemaShelf& shelf, SchemaFlavour flavour);
// Whether the flavour's schema has been tried already (loaded or failed).
bool shelf_tried(const SchemaShelf& shelf, SchemaFlavour flavour);

}  // namespace vellumin
