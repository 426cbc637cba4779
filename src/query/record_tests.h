// The tests the finders and the batch runs hold each record to: damaged, a
// search text or a query (read as the Fields view reads the record's texts),
// and the parse of a sound image they share. Each test reads the image where
// it lies; it draws nothing and keeps no state but its worker's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "marc/marc.h"
#include "query/query.h"
#include "text/convert.h"

namespace vellumin {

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

// Who checks each image's structure: the test (Here), or the caller, who
// hands the test sound images only (Done), so that no image is checked twice.
enum class ImageCheck { Here, Done };

// Matches the sound records whose text as the Fields view shows it under
// charset (Auto deciding per record) holds folded_query; marks the damaged ones.
RecordTestMaker search_test(const MarcRecord& separators, ViewerCharset charset, const std::u32string& folded_query,
                            ImageCheck check = ImageCheck::Here);
// Matches the sound records for which a query holds, their texts read as
// search_test reads them; a plain text is search_test's. Marks the damaged ones.
RecordTestMaker query_test(const MarcRecord& separators, ViewerCharset charset, const Query& query,
                           ImageCheck check = ImageCheck::Here);

}  // namespace vellumin
