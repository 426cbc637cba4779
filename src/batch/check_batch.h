// vellumin --check FILE...: every record held to the field schema of its
// flavour (decided from its fields, or given by --format), one line on
// standard output per warning and per damaged record, each with the record's number and its 001 (and, when there are
// several files, after the file's name), in file order, the files in turn; a
// batch run (batch/batch.h) on all the CPUs the process may use. The exit status is 0 when
// nothing was found, 1 when something was, 2 on an error (the schema or the
// input cannot be had, the output refuses the lines).
#pragma once

#include <cstdio>

#include "batch/batch_request.h"
#include "batch/exit_status.h"
#include "scan/piece_scan.h"
#include "schema/schema_shelf.h"

namespace vellumin {

// The --check run of request, with the schemas of shelf; the
// exit status. The lines go to out's descriptor, the problems to err.
int run_check(const BatchRequest& request, SchemaShelf& shelf, std::FILE* out, std::FILE* err,
              const PieceScanSettings& settings = {});

}  // namespace vellumin
