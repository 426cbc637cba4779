// vellumin --profile FILE...: what the files hold, as one profile of all their
// records: one line per tag in tag order, with its name from the field schema
// when it is installed, the records holding it (count and % of the records),
// its occurrences, the most in one record and the records holding it more than
// once (marked "!" when the schema calls it not repeatable), and under it a
// line per subfield in code order with the same columns (most, repeated: in
// one field). vellumin --profile PLACE FILE...: the values of one field,
// subfield, indicator or position as "count<TAB>value" lines, most frequent
// first. --find QUERY narrows either to the records it matches; --json prints
// either as one JSON document. Damaged records are left out and told on
// standard error. A batch run (app/batch.h): its exit statuses are --find's.
// A file that fails (it cannot be opened or read to its end, or the query
// cannot tell about a record) fails the run, and no profile is printed.
#pragma once

#include <cstdio>

#include "batch/batch_request.h"
#include "scan/piece_scan.h"
#include "schema/schema_shelf.h"

namespace vellumin {

// The --profile run of request, with the names of shelf; the
// exit status. The profile goes to out, the problems to err.
int run_profile(const BatchRequest& request, SchemaShelf& shelf, std::FILE* out, std::FILE* err,
                const PieceScanSettings& settings = {});

}  // namespace vellumin
