// The MARC record library: one ISO 2709 record held twice over, as its raw image
// and, once parsed, as a leader and a doubly linked list of field nodes in tag
// order (or as stored, when the record asks for it). It reads and writes records on a ByteStream, checks their structure,
// walks and edits the list and rebuilds the image. It never talks to the user and
// throws nothing; results are 1/0, small codes or a node pointer (nullptr = none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "marc/byte_stream.h"

namespace vellumin {

enum class MarcFormat {
    Unknown,
    Usmarc,   // entry map "4500"
    Unimarc,  // entry map "45  "
    Rusmarc,  // entry map "450 "
};
// The index of a format in the tables kept by format (LEADER_TEMPLATES).
constexpr int format_index(MarcFormat format) { return static_cast<int>(format); }

inline constexpr std::uint8_t RECORD_TERMINATOR = 0x1D;   // ISO 2709 IS3, ends every record
inline constexpr std::uint8_t FIELD_TERMINATOR = 0x1E;    // IS2, ends the directory and each field
inline constexpr std::uint8_t SUBFIELD_DELIMITER = 0x1F;  // IS1, opens each subfield

inline constexpr int LEADER_LENGTH = 24;
inline constexpr int DIRECTORY_ENTRY_LENGTH = 12;
inline constexpr int EMPTY_RECORD_LENGTH = 26;   // leader + directory terminator + record terminator
// The most five length digits can state: a record of any length its leader can
// give is held whole.
inline constexpr int MAX_RECORD_LENGTH = 99999;
inline constexpr std::size_t MAX_IMAGE_LENGTH = MAX_RECORD_LENGTH;  // the largest image build_record makes
inline constexpr std::size_t MAX_FIELD_LENGTH = 9999;   // four digits of a directory field length

// How add_node and parse_record place a node: Sorted, in tag order (and the
// subfields of a field by compare_codes, when sort_subfields is set); Stored, at
// the end of the list, so that a parse keeps the fields in directory order and
// the subfields as they stand in each field.
enum class NodeOrder { Sorted, Stored };

struct FieldNode {
    char tag[4] = {0, 0, 0, 0};  // three tag characters and a zero byte
    std::uint8_t code = ' ';     // subfield code; blank for a field head (and for a subfield coded blank)
    // The node opens its field: its text is a data field's indicators or a
    // control field's content. A subfield whose code is a blank is no head.
    bool field_head = true;
    std::string text;            // bytes as stored in the file, up to a zero byte (texts are zero-terminated)
    FieldNode* prev = nullptr;
    std::unique_ptr<FieldNode> next;  // the list owns its nodes front to back
};

struct MarcRecord {
    MarcRecord() = default;
    ~MarcRecord();  // tears the list down iteratively: long lists must not recurse
    MarcRecord(const MarcRecord&) = delete;
    MarcRecord& operator=(const MarcRecord&) = delete;

    MarcFormat format = MarcFormat::Unknown;
    // The flavour was given (--format): every record is read in it, whatever
    // its fields say (marc/flavour.h).
    bool format_given = false;
    std::uint8_t record_terminator = RECORD_TERMINATOR;
    std::uint8_t field_terminator = FIELD_TERMINATOR;
    std::uint8_t subfield_delimiter = SUBFIELD_DELIMITER;
    bool sort_subfields = true;
    NodeOrder order = NodeOrder::Sorted;
    std::int32_t field_count = 0;
    std::uint32_t record_length = EMPTY_RECORD_LENGTH;
    char leader[LEADER_LENGTH + 1] = {};
    // The raw image: raw_size bytes followed by a zero byte; nullptr = none.
    std::unique_ptr<std::uint8_t[]> raw;
    std::uint32_t raw_size = 0;
    char find_tag[4] = {0, 0, 0, 0};
    std::uint8_t find_code = ' ';
    FieldNode* cursor = nullptr;
    std::unique_ptr<FieldNode> first;
};

// Record object and leader templates
extern const char* const LEADER_TEMPLATES[4];  // index = format_index; [0] is unused
// None for a format other than 1, 2 or 3, and none when there is no memory for it.
std::unique_ptr<MarcRecord> record_new(MarcFormat format);
void record_clear(MarcRecord& record);
// record_clear, then releases the object; the pointer is none afterwards.
void record_free(std::unique_ptr<MarcRecord>& record);
MarcFormat record_format(const MarcRecord& record);

// Record stream operations
MarcFormat detect_format(ByteStream& file);

// How a file was recognised. A file whose first leader passes detect_format is
// taken as it always was (start -1: the scan skips the blanks before it). Any
// other file is looked at further, past any run of padding it starts with
// (is_padding_byte, however long): the first place in its first GUESS_WINDOW
// bytes after that run where five digits begin a leader whose length ends on a
// record terminator, found before the first terminator; failing that, the
// first place where leader positions 0-4 and 12-16 are digits. Such a file
// opens with the flavour of the entry map nearest to its positions 20-23
// (USMARC when none is near), and its records start there.
inline constexpr std::size_t GUESS_WINDOW = 64 * 1024;
struct FormatGuess {
    MarcFormat format = MarcFormat::Unknown;
    std::int64_t start = -1;  // where the first record begins; -1 for a file detect_format accepts
    bool guessed = false;     // the flavour is the nearest map's
};
// Leaves the file at its first byte.
FormatGuess guess_format(ByteStream& file);
// Each false when the file ends first.
bool skip_blanks(MarcRecord& record, ByteStream& file);
bool skip_record(MarcRecord& record, ByteStream& file);
// Whether a byte after a file's last record terminator is padding rather than
// the start of a record: a blank, a line end, a zero byte or the DOS end-of-file
// byte 0x1A, which block padding and text tools leave behind. Bytes there that
// hold any other byte are one more record, which the file ends inside.
bool is_padding_byte(std::uint8_t c);
// Whether bytes [from, to) of the file hold a byte that is not padding. Bytes
// that cannot be read are not known to be padding: they count as more.
bool holds_more_than_padding(const ByteStream& file, std::int64_t from, std::int64_t to);
// On every failure raw is none. A failure after the five length digits were read
// (a length of 0, a file that ends too soon, no memory for the buffer) leaves the
// file at the record's first byte; digits that are not digits leave it 5 bytes on.
bool read_record(MarcRecord& record, ByteStream& file);
// Writes min(record_length, raw_size) bytes of raw: never a byte the image does
// not hold. After a parse that gave a field blank indicators, or an edit without
// build_record, record_length can exceed the image; the image as read is what
// there is to copy. With raw none there is nothing to copy: nothing is written
// and false comes back. Buffered bytes that the file refuses only at flush/close are
// reported by the stream's flush()/close().
bool write_record(const MarcRecord& record, ByteStream& file);
// True for a count of 0 or less.
bool all_digits(const std::uint8_t* text, int count);
// Bytes that are not digits give a meaningless value but never overflow. Both
// are inline: the structure check reads two numbers of every directory entry
// of every record a search or F6 passes.
inline std::int32_t decimal_value(const std::uint8_t* text, int count) {
    // Unsigned arithmetic: bytes that are not digits give a meaningless number,
    // never an overflow.
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value * 10u + (static_cast<std::uint32_t>(text[i]) - 0x30u);
    return static_cast<std::int32_t>(value);
}
// Above MAX_RECORD_LENGTH (only bytes that are not digits give that) the result
// is VALUE_ABOVE_LIMIT.
inline constexpr std::uint32_t VALUE_ABOVE_LIMIT = 0xFFFFFFFF;
inline std::uint32_t decimal_value_capped(const std::uint8_t* text, int count) {
    const std::int32_t value = decimal_value(text, count);
    if (value < 0 || value > MAX_RECORD_LENGTH) return VALUE_ABOVE_LIMIT;
    return static_cast<std::uint32_t>(value);
}

// Record structure check
// The first test a record fails, or Ok; the tests run in this order, and a
// failure is told to the user by its number (check_code).
enum class CheckResult {
    Ok,
    NoRecord,
    LengthNotNumeric,
    LengthTooLarge,
    BaseNotNumeric,
    NoRecordTerminator,
    NoDirectoryTerminator,
    BadDirectoryLength,
    DirectoryNotNumeric,
    NoFieldTerminator,
};
constexpr int check_code(CheckResult result) { return static_cast<int>(result); }
// A position that the record's numbers put outside the image (raw_size bytes)
// fails the test that looks there: bytes 12-16 of an image under 17 bytes give 4,
// a base address of 0 or past the image gives 6, a field end past the image
// (also a start or length above the limit) gives 9. The same holds for the
// record terminator's position (5) of an image whose length field says more
// than it holds, which only a raw buffer not made by read_record can have.
CheckResult check_record(const MarcRecord& record);
// The failing test and where it looked: the byte index in the image that was
// not what the test wanted (-1 when the test is about a number, not a byte),
// and for code 9 the tag of the directory entry whose field does not end.
struct CheckDetail {
    CheckResult result = CheckResult::Ok;
    std::int64_t position = -1;
    char tag[4] = {0, 0, 0, 0};
    // Code 7: the directory's length (0: the record has no fields), and the
    // length of a field longer than MAX_FIELD_LENGTH whose entry gives it in
    // five digits, as some writers do, with its tag in tag; 0 when there is
    // none.
    std::int64_t directory_length = 0;
    std::int64_t long_field = 0;
};
CheckDetail check_record_detail(const MarcRecord& record);
// The same check of size bytes held elsewhere, with the separators of record.
CheckDetail check_image(const MarcRecord& record, const std::uint8_t* bytes, std::int64_t size);
// check_image without its one pass for sound images: each test in turn.
CheckDetail check_image_stepwise(const MarcRecord& record, const std::uint8_t* bytes, std::int64_t size);
// How many bytes read_record takes for a record whose first byte is bytes[0],
// with available bytes from there to the end of the file; 0 when it would read
// nothing (the length is not five digits, is 0, or runs past the end).
std::int32_t image_length(const std::uint8_t* bytes, std::int64_t available);

// Parsing
inline constexpr const char* BLANK_INDICATORS = "  ";
// Reads only inside the image and never changes it. A subfield delimiter right
// before a field terminator (or as the image's last byte) opens no subfield: the
// field ends with the piece in front of the delimiter, and the lone delimiter
// makes no node. A walk that meets the end of the image before a field
// terminator (only possible for a record that did not pass check_record) ends
// the field there. A node that add_node refuses is left out, and so are the
// subfields of a field head it refuses. The list is what add_node makes of the
// pieces added in directory order (the subfields of a field sorted by
// compare_codes, never past the field's head; a field whose codes compare in a
// circle gets a fixed order, see parse.cpp), made in time that grows with the
// image, not with the square of its fields or subfields. Under NodeOrder::Stored
// the pieces are linked in the order they stand, behind any nodes already there.
void parse_record(MarcRecord& record);
// Refuses (returns none, cursor none, list and counts unchanged): a key shorter
// than three characters or null; a node that would take record_length past
// MAX_IMAGE_LENGTH, so that record_length always describes the list exactly;
// and a node there is no memory for. A null text is taken as empty. Fields over
// MAX_FIELD_LENGTH are accepted here; build_record refuses to serialise them.
FieldNode* add_node(MarcRecord& record, const char* key, const char* text);
// Subfield codes: letters before digits, otherwise as unsigned bytes.
int compare_codes(std::uint8_t a, std::uint8_t b);

// Traversal and lookup
FieldNode* first_node(MarcRecord& record);
FieldNode* next_node(MarcRecord& record);
FieldNode* next_field(MarcRecord& record);
FieldNode* next_subfield(MarcRecord& record);
FieldNode* find_node(MarcRecord& record, const char* key);
FieldNode* find_next(MarcRecord& record);

// Editing, serialisation and text dump
FieldNode* delete_node(MarcRecord& record);
// None when the cursor is none or there is no memory for the copy.
std::unique_ptr<char[]> copy_node_text(const MarcRecord& record);
// A text that would take record_length past MAX_IMAGE_LENGTH, or that there is
// no memory for, is refused: the node keeps its old text and false comes back. A
// null text is taken as empty.
std::uint32_t replace_node_text(MarcRecord& record, const char* text);
// Measures the list before writing, and makes no image at all (raw none,
// raw_size 0, so write_record writes nothing and check_record gives 1) when the
// list cannot be written as ISO 2709: it starts with a subfield node, a field
// would be longer than MAX_FIELD_LENGTH, or the image longer than
// MAX_IMAGE_LENGTH (or there is no memory for it). Subfield nodes whose head was
// deleted further down belong to the field before them, as the bookkeeping of
// delete_node counts them. record_length and field_count are set to what the
// list measures, which for a list made by add_node is what they already were.
// The image is raw_size = record_length bytes; the zero byte after it lies
// outside the image, as after read_record. The cursor is none afterwards.
void build_record(MarcRecord& record);
// The leader and the fields as the Fields view lays them out, one text a line;
// the cursor stays where it was.
void dump_record(const MarcRecord& record, std::FILE* file);

}  // namespace vellumin
