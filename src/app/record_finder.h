// Finding records on the scanning engine, and the filter's pass over the whole
// file that lists every match. Finding: the first record after the one shown
// for which a test holds, to the end of the file and then from the first record
// up to the one shown; or, backward, the last one before the one shown, then
// the last from the one shown to the end of the file. Each worker tests the records that begin in its pieces;
// the first piece in file order that holds one wins. A search that runs longer
// than PROGRESS_AFTER_MS shows the progress window; Esc gives up. A record the
// test cannot tell about ends the search or the pass there, on every worker,
// and is named in its result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/session.h"
#include "query/query.h"

namespace vellumin {

inline constexpr std::int32_t PROGRESS_AFTER_MS = 200;

// A test of the record whose bytes begin at bytes[0], with available bytes from
// there to the end of what was read (at least the record's image when it has
// one): TEST_MATCH when it is the record sought, TEST_DAMAGED when it fails the
// structure check, or both. Each worker makes its own, so a test may keep state.
// TEST_TOO_COSTLY: the test cannot tell, as a regular expression ran past its
// limits on a text of the record.
inline constexpr int TEST_MATCH = 1;
inline constexpr int TEST_DAMAGED = 2;
inline constexpr int TEST_TOO_COSTLY = 4;
using RecordTest = std::function<int(const std::uint8_t* bytes, std::int64_t available)>;
using RecordTestMaker = std::function<RecordTest()>;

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

// A backward find reads every record before the one shown (and, when none
// matches there, every one from it to the end): the last match of a range is
// known only at its end.
// Within a set (the filter's), only its members are found; every record is
// tested all the same, and the damaged ones counted.
FindResult find_record(Session& session, const RecordTestMaker& make_test,
                       SearchDirection direction = SearchDirection::Forward, const RecordSet* within = nullptr);

// One pass over every record of the file, in pieces on all the workers, with
// the progress window and Esc: the records the test matches go into matches,
// which is complete only when the pass is Done.
struct FilterScan {
    // ReadFailed: the file could not be read to the end of its records.
    // TooCostly: the test could not tell about record_no.
    enum class Kind { Done, Escaped, ReadFailed, TooCostly } kind = Kind::Done;
    std::int64_t damaged = 0;  // damaged records in the file, once Done
    std::int64_t record_no = 0;
};
FilterScan filter_records(Session& session, const RecordTestMaker& make_test, RecordSet& matches);

// Matches the records that load_record would show damaged: those that cannot
// be read and those that fail the check. The record gives the separators and
// must not change while the test runs.
RecordTestMaker damaged_test(const MarcRecord& separators);

// A sound image (length bytes at bytes) parsed into a worker's record r, in the
// order separators follows, as the Fields view would parse it. The image's
// buffer is kept from one record to the next (capacity: its size), so that
// only a record longer than every one before takes an allocation.
void parse_image(MarcRecord& r, std::size_t& capacity, const MarcRecord& separators, const std::uint8_t* bytes,
                 std::int32_t length);

// Matches the sound records whose text as the Fields view shows it under
// charset (Auto deciding per record) holds folded_query; marks the damaged ones.
RecordTestMaker search_test(const MarcRecord& separators, ViewerCharset charset, const std::u32string& folded_query);
// Matches the sound records for which a query holds, their texts read as
// search_test reads them; a plain text is search_test's. Marks the damaged ones.
RecordTestMaker query_test(const MarcRecord& separators, ViewerCharset charset, const Query& query);
// Runs the search (a plain text or a query) for session.last_search from the record shown, either way; true when a
// record was found (record_no set, its matches to be marked), otherwise the
// user was told or gave up.
bool search_records(Session& session, SearchDirection direction);

// F3: with no filter on, asks for a query and runs it over the whole file;
// true when it matched (the filter is on, and its first match is to be shown),
// otherwise the user was told or gave up. With the filter on, clears it: the
// record shown stays, and the notice says so.
bool run_filter(Session& session);
// The filter set to the records the query text holds for, as F3 sets it once
// the text is typed (the filter off before); false when it is not, the user told why.
bool set_filter(Session& session, const std::u32string& text);

// The byte offset where record n begins (1 <= n <= record_count + 1; the last
// gives the end of the counted records).
std::int64_t record_offset(Session& session, std::int64_t n);

}  // namespace vellumin
