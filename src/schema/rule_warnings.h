// The rule checks of the schemas (schema/rule_check.h) as the viewer and
// --check use them: the words for a schema that cannot be had, and the test
// that finds the records with warnings on the scanning engine.
#pragma once

#include <string>

#include "query/record_tests.h"
#include "schema/rule_check.h"
#include "schema/schema_shelf.h"

namespace vellumin {

// What to tell when load (the shelf's load of flavour) failed: that the MARC 21
// schema is not installed and which package brings it, or which file could not
// be read and why. Empty when it loaded.
std::string schema_problem(const SchemaShelf& shelf, SchemaFlavour flavour, const SchemaLoad& load);

// Matches the sound records that have warnings under schema; marks the
// damaged ones. separators and schema must outlive the test.
RecordTestMaker warnings_test(const MarcRecord& separators, const Schema& schema, SchemaFlavour flavour);

}  // namespace vellumin
