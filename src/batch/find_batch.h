// vellumin --find QUERY FILE...: the records a query matches, byte for byte,
// on standard output in file order, the files in turn, or with --count their
// number (FILE:N for each when there are several); a batch run (batch/batch.h). Records are matched as F7 matches them, their texts read as
// the Fields view shows them under the conversion asked for (Auto deciding per
// record unless --charset names another). A damaged record is never matched,
// whatever the query, not even by "not 856": nothing can be said of fields
// that cannot be read. How many were left out is told on standard error.
#pragma once

#include <cstdio>

#include "batch/batch_request.h"
#include "query/query.h"
#include "scan/piece_scan.h"

namespace vellumin {

// The --find run of request; the exit status. The records go
// to out's descriptor, unbuffered; the count through out. Problems go to err.
// A query that does not parse, on err: the problem, then the query with a
// caret under the character it is about, and the way to search it as text
// when it does not start as a query does.
void tell_bad_query(std::FILE* err, const std::u32string& text, const QueryError& error);

// What a batch run searches for: --find's query as read_query reads it in
// batch, or --text's plain text.
Query batch_query(const BatchRequest& request);

int run_find(const BatchRequest& request, std::FILE* out, std::FILE* err, const PieceScanSettings& settings = {});

}  // namespace vellumin
