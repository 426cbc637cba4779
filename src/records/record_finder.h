// Finding records on the scanning engine, and the filter's pass over the whole
// file that lists every match. Finding: the first record after the one shown
// for which a test holds, to the end of the file and then from the first record
// up to the one shown; or, backward, the last one before the one shown, then
// the last from the one shown to the end of the file. Each worker tests the records that begin in its pieces;
// the first piece in file order that holds one wins. The sink hears the bytes
// tested, of all the search will test, and may give the search up between
// waits. A record the test cannot tell about ends the search or the pass
// there, on every worker, and is named in its result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "query/record_tests.h"
#include "records/progress.h"
#include "records/record_file.h"
#include "records/record_set.h"

namespace vellumin {

struct FindResult {
    // ReadFailed: the file could not be read to the end of the records tested.
    // TooCostly: the test could not tell about record_no before a match was
    // found (backward, and within a set backward: anywhere in the records read).
    enum class Kind { Found, NotFound, Escaped, ReadFailed, TooCostly } kind = Kind::NotFound;
    std::int64_t record_no = 0;
    bool wrapped = false;         // found at or before the record shown
    std::int64_t damaged = 0;     // damaged records among those tested
};

enum class SearchDirection { Forward, Backward };

// The record after shown for which the test holds, or backward the one
// before it. A backward find reads every record before the one shown (and,
// when none matches there, every one from it to the end): the last match of a
// range is known only at its end.
// Within a set (the filter's), only its members are found; every record is
// tested all the same, and the damaged ones counted.
FindResult find_record(RecordFile& file, std::int64_t shown, const RecordTestMaker& make_test,
                       SearchDirection direction, const RecordSet* within, const ProgressSink& sink = {});

// One pass over every record of the file, in pieces on all the workers, on
// the sink: the records the test matches go into matches, which is complete
// only when the pass is Done.
struct FilterScan {
    // ReadFailed: the file could not be read to the end of its records.
    // TooCostly: the test could not tell about record_no.
    enum class Kind { Done, Escaped, ReadFailed, TooCostly } kind = Kind::Done;
    std::int64_t damaged = 0;  // damaged records in the file, once Done
    std::int64_t record_no = 0;
};
FilterScan filter_records(RecordFile& file, const RecordTestMaker& make_test, RecordSet& matches,
                          const ProgressSink& sink = {});

}  // namespace vellumin
