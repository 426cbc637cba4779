// vellumin --to FORMAT FILE...: every record of the files (with --find, the
// ones a query matches) written to standard output in one of the export
// formats (formats/record_writer.h), in file order, the files in turn and in
// one document (one collection, one array); a batch run (batch/batch.h). Texts are
// read as the Fields view shows them under Auto, which decides per record,
// unless --charset names another conversion. Damaged records are left out and
// counted on standard error, except in iso2709, which copies every record as
// it stands; so are records too long in UTF-8 for ISO 2709 (utf8, mrk).
#pragma once

#include <cstdio>

#include "batch/batch_request.h"
#include "scan/piece_scan.h"

namespace vellumin {

// The --to run of request; the exit status (grep's: 0
// when a record was written, 1 when none was, 2 on an error). The records go
// to out's descriptor; problems to err.
int run_conversion(const BatchRequest& request, std::FILE* out, std::FILE* err,
                   const PieceScanSettings& settings = {});

}  // namespace vellumin
