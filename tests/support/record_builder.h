// Building ISO 2709 records for tests from readable parts (a leader, fields,
// subfields) without the record library's own writer, and small helpers around
// them: putting bytes into a MarcRecord or a file, patching number fields, and
// describing a node list as one line of text for assertions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "marc/marc.h"

namespace vellumin::test {

inline constexpr char RT = '\x1D';  // record terminator
inline constexpr char FT = '\x1E';  // field terminator
inline constexpr char SD = '\x1F';  // subfield delimiter

// A leader of 24 characters with the given entry map in positions 20-23; the
// length and base address are filled in by iso2709().
std::string test_leader(const std::string& entry_map = "4500");

struct Subfield {
    char code;
    std::string data;
};

// One field: its tag and its content without the field terminator.
struct Field {
    std::string tag;
    std::string content;
};

// A control field: the data as it stands.
Field control_field(const std::string& tag, const std::string& data);
// A data field: indicators, then delimiter + code + data for each subfield.
Field data_field(const std::string& tag, const std::string& indicators,
                 const std::vector<Subfield>& subfields);

// The ISO 2709 image: leader (positions 0-4 and 12-16 computed), a directory of
// one entry per field in the given order with contiguous starting positions,
// the directory terminator, each field's content and terminator, the record
// terminator.
std::string iso2709(const std::string& leader, const std::vector<Field>& fields);

// A well-formed record of exactly size bytes (at least 60): 500 fields whose
// $a holds the letter fill, none longer than a directory entry can state.
std::string sized_record(std::size_t size, char fill = 'y');

// Overwrites count decimal digits of value (leading zeros) at pos.
void set_digits(std::string& bytes, std::size_t pos, unsigned value, int count);
// Copies of bytes with a number field or one byte changed.
std::string with_digits(std::string bytes, std::size_t pos, unsigned value, int count);
std::string with_byte(std::string bytes, std::size_t pos, char value);
// Byte offset of directory entry i (0-based) and of the base address.
inline constexpr std::size_t entry_offset(std::size_t i) { return 24 + 12 * i; }
inline constexpr std::size_t BASE_ADDRESS_OFFSET = 12;

// Puts bytes into the record as read_record would: raw with a zero byte after
// it, raw_size and record_length set. Nodes are left as they are.
void load_raw(MarcRecord& record, const std::string& bytes);
// The record's raw image as a string (empty when raw is none).
std::string raw_bytes(const MarcRecord& record);

// The list as "tag text | tag$c text | ...": a field head shows its tag, a
// subfield node its tag, a dollar sign and its code.
std::string describe_list(const MarcRecord& record);
// True when prev mirrors next along the whole list and first has no prev.
bool links_consistent(const MarcRecord& record);

// A file in the temporary directory holding the given bytes, removed when the
// object goes.
class TempFile {
public:
    explicit TempFile(const std::string& bytes = "");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }
    std::string contents() const;

private:
    std::string path_;
};

// A UTF-8 literal of a test as the code points the query and search take
// (well-formed input only; a sequence cut short takes what is there).
std::u32string u32(const std::string& utf8);

}  // namespace vellumin::test
