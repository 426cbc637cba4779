// Moving records between files and a MarcRecord: format detection from the
// first leader, passing blanks and records, reading one record (including cut,
// mislabelled and short ones) and writing the raw image back; and the decimal
// number helpers.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "marc/marc.h"
#include "support/record_builder.h"

namespace vellumin {
namespace {

using namespace test;

// A well-formed record of exactly size bytes (size >= 39) with the entry map given.
std::string record_of_size(std::size_t size, const std::string& entry_map = "4500") {
    // Leader 24, one directory entry 12, then one byte each for the directory's terminator, the
    // field's terminator and the record's terminator.
    const std::size_t overhead = 24 + 12 + 1 + 1 + 1;
    return iso2709(test_leader(entry_map), {control_field("001", std::string(size - overhead, 'x'))});
}

// Runs detection on a real file holding the bytes. The position is taken after detection, so a
// caller can check that the stream was rewound; it stays untouched if the file does not open.
MarcFormat detect_bytes(const std::string& bytes, std::int64_t* position = nullptr) {
    TempFile file(bytes);
    ByteStream in;
    if (!in.open(file.path(), ByteStream::Mode::Read)) return MarcFormat{-1};
    const MarcFormat format = detect_format(in);
    if (position != nullptr) *position = in.tell();
    return format;
}

TEST(DetectFormat, RecognisesEntryMapsAndRefusesOthers) {
    struct Case {
        const char* name;
        std::string bytes;
        MarcFormat expected;
    };
    // The leader starts at offset 3 and the real terminator sits at 3 + 499 = 502. A stated length
    // of 499 points at offset 501 instead, which holds the field's terminator.
    std::string wrong_length = "   " + record_of_size(500);
    set_digits(wrong_length, 3, 499, 5);
    std::string letters_in_length = record_of_size(60);
    letters_in_length[2] = 'x';
    std::string zero_length = record_of_size(60);
    set_digits(zero_length, 0, 0, 5);
    // A length of 61 in a file of 60 bytes puts the expected terminator at offset 60, one past the
    // last byte.
    std::string past_end = record_of_size(60);
    set_digits(past_end, 0, 61, 5);
    // The accepted entry maps are compared over all four characters, so "450" followed by a letter
    // is refused although it starts like two of the valid maps. The cut row keeps 25 bytes, two
    // blanks and 23 of the leader's 24.
    const Case cases[] = {
        {"empty file", "", MarcFormat::Unknown},
        {"blanks only", std::string(40, ' '), MarcFormat::Unknown},
        {"three blanks and a USMARC record of 500 bytes", "   " + record_of_size(500), MarcFormat::Usmarc},
        {"length one short of the terminator", wrong_length, MarcFormat::Unknown},
        {"UNIMARC entry map", record_of_size(60, "45  "), MarcFormat::Unimarc},
        {"RUSMARC entry map", record_of_size(60, "450 "), MarcFormat::Rusmarc},
        {"4501 is none of them", record_of_size(60, "4501"), MarcFormat::Unknown},
        {"450a is none of them", record_of_size(60, "450a"), MarcFormat::Unknown},
        {"45ab is none of them", record_of_size(60, "45ab"), MarcFormat::Unknown},
        {"fewer than 24 bytes after blanks", std::string("  00050nam  22000000004500").substr(0, 25), MarcFormat::Unknown},
        {"length not five digits", letters_in_length, MarcFormat::Unknown},
        {"length 00000 at the start of the file", zero_length, MarcFormat::Unknown},
        {"length past the end of the file", past_end, MarcFormat::Unknown},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::int64_t position = -1;
        EXPECT_EQ(detect_bytes(row.bytes, &position), row.expected);
        // The rewind is checked only for recognised formats. It must reach the start of the file,
        // not the leader, so the row with three blanks also expects 0.
        if (row.expected != MarcFormat::Unknown) {
            EXPECT_EQ(position, 0);
        }
    }
}

// Detection must look at exactly one byte, leader offset plus stated length minus one, and not
// search for a terminator nearby.
TEST(DetectFormat, LooksForTerminatorAtRecordsLastByte) {
    // The record's own terminator moved one byte on: 502 is no longer 0x1D.
    std::string bytes = "   " + record_of_size(500) + "\x1D";
    ASSERT_EQ(bytes[502], RT);
    EXPECT_EQ(detect_bytes(bytes), MarcFormat::Usmarc);
    // The appended 0x1D at offset 503 is still there, so a search running on past 502 would
    // wrongly accept the record.
    bytes[502] = 'x';
    EXPECT_EQ(detect_bytes(bytes), MarcFormat::Unknown);
}

// Holds a stream over a temporary file and one record that successive calls reuse, so tests can
// see what an earlier call leaves behind. The file is declared before the stream because members
// are destroyed in reverse order, which makes the stream go first.
struct Reader {
    TempFile file;
    ByteStream in;
    std::unique_ptr<MarcRecord> record = record_new(MarcFormat::Usmarc);

    // Tests pass a small buffer to make reads and scans cross refills; the result must not depend
    // on its size.
    explicit Reader(const std::string& bytes, std::size_t buffer = 8192) : file(bytes) {
        in.open(file.path(), ByteStream::Mode::Read, buffer);
    }
};

// Checks for every input, guessed or refused, that the stream is back at 0 afterwards. The check
// is non-fatal, so the guess is still returned and compared by the caller.
FormatGuess guess_bytes(const std::string& bytes) {
    TempFile file(bytes);
    ByteStream in;
    if (!in.open(file.path(), ByteStream::Mode::Read)) return {};
    FormatGuess guess = guess_format(in);
    EXPECT_EQ(in.tell(), 0);
    return guess;
}

// In the table a start of -1 stands for two outcomes: the first leader was sound and nothing had
// to be guessed, or no leader shape was found. The format tells them apart.
TEST(GuessFormat, LooksFurtherWhenTheFirstLeaderFailsAndRefusesWhatHasNoLeaderShape) {
    struct Case {
        const char* name;
        std::string bytes;
        MarcFormat format;
        std::int64_t start;
    };
    const std::string sound = record_of_size(60);
    // The second record keeps the overstated length inside the file: 61 points at offset 60, which
    // is the first digit of the next record and not a terminator.
    std::string long_by_one = record_of_size(60) + record_of_size(70);
    set_digits(long_by_one, 0, 61, 5);
    // The explicit length 4 is needed because the literal begins with a NUL and would otherwise
    // give an empty string. The loop builds 120000 bytes of padding, so the record after it starts
    // at offset 120000.
    std::string mixed_padding;
    for (int i = 0; i < 30000; ++i) mixed_padding += std::string("\0\r\n ", 4);
    // A length of 58 points at offset 57, inside the field content; the field's terminator is at
    // 58 and the record's at 59.
    std::string short_by_two = record_of_size(60);
    set_digits(short_by_two, 0, 58, 5);
    // Counted in differing characters, "450a" is one away from both "4500" and "450 ", and USMARC
    // is expected. In the stray digits row, offset 0 would state 914 bytes, while offset 5 states
    // 60 and ends on the terminator at offset 64.
    const Case cases[] = {
        {"a sound first leader is no guess", "  " + sound, MarcFormat::Usmarc, -1},
        {"record terminator before the leader", "\x1d" + sound, MarcFormat::Usmarc, 1},
        {"NUL and a line break before the leader", std::string("\0\n", 2) + sound, MarcFormat::Usmarc, 2},
        // The digits also begin a leader shape, but only the real leader's length
        // ends on the terminator.
        {"stray digits before the leader", "00914" + sound, MarcFormat::Usmarc, 5},
        {"length one too long", long_by_one, MarcFormat::Usmarc, 0},
        {"length two too short", short_by_two, MarcFormat::Usmarc, 0},
        {"no terminator at all", sound.substr(0, 59), MarcFormat::Usmarc, 0},
        {"map 45 0 is nearest to 4500", record_of_size(60, "45 0"), MarcFormat::Usmarc, 0},
        {"map 4x0  is nearest to 450 ", record_of_size(60, "4x0 "), MarcFormat::Rusmarc, 0},
        {"a tie goes to the first map", record_of_size(60, "450a"), MarcFormat::Usmarc, 0},
        {"map 45 a is nearest to 45  ", record_of_size(60, "45 a"), MarcFormat::Unimarc, 0},
        {"map of control bytes gives USMARC", record_of_size(60, "\x01\x02\x03\x04"), MarcFormat::Usmarc, 0},
        {"text is refused", "Just some text, long enough to have a leader of twenty-four bytes\n", MarcFormat::Unknown, -1},
        {"digits without a leader shape are refused", "12345 is a number in a line of text\x1d", MarcFormat::Unknown, -1},
        {"empty file", "", MarcFormat::Unknown, -1},
        // A run of padding is passed however long it is; the window starts after it.
        {"100000 NULs before the leader", std::string(100000, '\0') + sound, MarcFormat::Usmarc, 100000},
        {"70000 line breaks before the leader", std::string(70000, '\n') + sound, MarcFormat::Usmarc, 70000},
        {"a long mix of NUL, CR, LF and blanks", mixed_padding + sound, MarcFormat::Usmarc,
         static_cast<std::int64_t>(mixed_padding.size())},
        {"junk after a long run looks at its own window", mixed_padding + "\x1d" + sound, MarcFormat::Usmarc,
         static_cast<std::int64_t>(mixed_padding.size()) + 1},
        {"padding alone is refused", std::string(80000, '\0'), MarcFormat::Unknown, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FormatGuess guess = guess_bytes(c.bytes);
        EXPECT_EQ(guess.format, c.format);
        EXPECT_EQ(guess.start, c.start);
        // A guess is flagged exactly when a start offset is given, so callers may rely on either
        // one.
        EXPECT_EQ(guess.guessed, c.start >= 0);
    }
}

TEST(ReadRecord, ReadsRecordsOfAFileInTurn) {
    const std::string first = iso2709(test_leader(), {control_field("001", "one")});
    const std::string second = iso2709(test_leader(), {data_field("245", "10", {{'a', "Two"}})});
    // With a buffer of 1 each byte needs a refill, 5 is just the width of the length field, and
    // 8192 holds both records at once.
    for (std::size_t buffer : {std::size_t{1}, std::size_t{5}, std::size_t{8192}}) {
        SCOPED_TRACE(buffer);
        Reader reader(first + second, buffer);
        ASSERT_TRUE(read_record(*reader.record, reader.in));
        EXPECT_EQ(raw_bytes(*reader.record), first);
        // The image is followed by a zero byte that raw_size does not count.
        EXPECT_EQ(reader.record->raw[reader.record->raw_size], 0);
        EXPECT_EQ(reader.record->record_length, first.size());
        EXPECT_EQ(reader.in.tell(), static_cast<std::int64_t>(first.size()));
        ASSERT_TRUE(read_record(*reader.record, reader.in));
        EXPECT_EQ(raw_bytes(*reader.record), second);
        // A failed read must drop the previous image, so the second record cannot be mistaken for
        // a newly read one.
        EXPECT_FALSE(read_record(*reader.record, reader.in));
        EXPECT_EQ(reader.record->raw, nullptr);
    }
}

// The stated length decides how many bytes are kept, and the terminator decides where the stream
// ends up. With length 100 and the terminator at byte 120, 100 bytes are kept and the position is
// 120, ready for the next record.
TEST(ReadRecord, EdgeCasesOfTheLengthField) {
    struct Case {
        const char* name;
        std::string bytes;
        bool read;
        std::uint32_t record_length;  // after the call; starts at 26
        std::size_t raw_size;
        std::int64_t position;
    };
    // Stated length 100, terminator at the 120th byte, then a next record.
    std::string long_record = record_of_size(120);
    set_digits(long_record, 0, 100, 5);
    std::string zero = record_of_size(60);
    set_digits(zero, 0, 0, 5);
    std::string letters = record_of_size(60);
    letters.replace(0, 5, "12a45");
    const std::string whole = record_of_size(60);
    // The longest record five length digits can state, then one whose length
    // field says 99999 while its terminator comes at byte 70000.
    const std::string longest = sized_record(99999);
    // Reading 99999 bytes here takes all 70000 of this record and 29999 of the next. The search
    // for a terminator then runs to the end of that next record, so both are consumed by one call.
    std::string overstated = sized_record(70000);
    set_digits(overstated, 0, 99999, 5);
    // Without a terminator the search after the 60 bytes runs through "tail" to the end of the
    // file at 64, and the read still succeeds.
    std::string no_terminator_anywhere = record_of_size(60);
    no_terminator_anywhere.back() = 'z';
    // Failures differ in what they leave behind. A length of 00000 or a cut record stores the
    // stated length and returns to the record's start; non-digits leave record_length at 26 and
    // the position after the five bytes; fewer than five bytes leave 26 and position 0.
    const Case cases[] = {
        {"length 100, terminator at byte 120", long_record + whole, true, 100, 100, 120},
        {"length 00000", zero, false, 0, 0, 0},
        {"length 12a45", letters, false, 26, 0, 5},
        {"last record lacks its final bytes", whole.substr(0, 50), false, 60, 0, 0},
        {"fewer than five bytes", "001", false, 26, 0, 0},
        {"empty file", "", false, 26, 0, 0},
        {"99999 bytes are read whole", longest + whole, true, 99999, 99999, 99999},
        {"length 99999 over a shorter record", overstated + longest, true, 99999, 99999, 70000 + 99999},
        {"no terminator after a wrong length", no_terminator_anywhere + "tail", true, 60, 60, 64},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Reader reader(row.bytes, 4096);
        EXPECT_EQ(read_record(*reader.record, reader.in), row.read);
        EXPECT_EQ(reader.record->record_length, row.record_length);
        EXPECT_EQ(reader.record->raw_size, row.raw_size);
        // The image pointer is null exactly when the read reports failure.
        EXPECT_EQ(reader.record->raw == nullptr, !row.read);
        if (reader.record->raw) {
            EXPECT_EQ(raw_bytes(*reader.record), row.bytes.substr(0, row.raw_size));
            EXPECT_EQ(reader.record->raw[row.raw_size], 0);
        }
        EXPECT_EQ(reader.in.tell(), row.position);
    }
}

// The rewind after a failure goes to the start of the failing record, here 60, and not to the
// start of the file.
TEST(ReadRecord, FailureAtSecondRecordLeavesFileAtItsStart) {
    const std::string first = record_of_size(60);
    std::string second = record_of_size(60);
    set_digits(second, 0, 0, 5);
    Reader reader(first + second);
    ASSERT_TRUE(read_record(*reader.record, reader.in));
    EXPECT_FALSE(read_record(*reader.record, reader.in));
    EXPECT_EQ(reader.in.tell(), 60);
}

TEST(ReadRecord, RecordsAbove64000BytesAreHeldWholeAndPass) {
    for (std::size_t size : {64001u, 65536u, 99999u}) {
        SCOPED_TRACE(size);
        const std::string record = sized_record(size);
        ASSERT_EQ(record.size(), size);
        // Two copies are written so that the position shows the first read stopped at the
        // boundary, not at the end of the file.
        Reader reader(record + record);
        ASSERT_TRUE(read_record(*reader.record, reader.in));
        EXPECT_EQ(reader.record->raw_size, size);
        EXPECT_EQ(raw_bytes(*reader.record), record);
        EXPECT_EQ(check_record(*reader.record), CheckResult::Ok);
        EXPECT_EQ(reader.in.tell(), static_cast<std::int64_t>(size));
        parse_record(*reader.record);
        EXPECT_EQ(reader.record->record_length, size);
        // Integer division gives 7 + 1 = 8 fields for 64001 and 65536 bytes, and 11 + 1 = 12 for
        // 99999.
        EXPECT_EQ(reader.record->field_count, static_cast<std::int32_t>(size / 9017 + 1));
    }
}

TEST(ReadRecord, RecordWithoutImageChecksAsNoRecord) {
    Reader reader("xxxxx");
    EXPECT_FALSE(read_record(*reader.record, reader.in));
    EXPECT_EQ(check_record(*reader.record), CheckResult::NoRecord);
}

// Skipping goes by the terminator alone and ignores the length field. The second call covers 1 +
// 40 bytes, from 40 to 81; the third finds no terminator, consumes the last 12 bytes and fails at
// 93.
TEST(SkipRecord, StopsAfterTerminatorOrConsumesRestOfFile) {
    const std::string record = record_of_size(40);
    Reader reader(record + "\n" + record + "unterminated");
    EXPECT_TRUE(skip_record(*reader.record, reader.in));
    EXPECT_EQ(reader.in.tell(), 40);
    EXPECT_TRUE(skip_record(*reader.record, reader.in));
    EXPECT_EQ(reader.in.tell(), 81);  // the line break belongs to the second record
    EXPECT_FALSE(skip_record(*reader.record, reader.in));
    EXPECT_EQ(reader.in.tell(), 93);
    EXPECT_FALSE(skip_record(*reader.record, reader.in));
}

// The '#' at offset 2 ends the skip at 3, so the usual 0x1D further on plays no part.
TEST(SkipRecord, UsesTheRecordsOwnTerminator) {
    Reader reader("ab#cd\x1D");
    reader.record->record_terminator = '#';
    EXPECT_TRUE(skip_record(*reader.record, reader.in));
    EXPECT_EQ(reader.in.tell(), 3);
}

TEST(SkipBlanks, StopsAtFirstOtherByteOrReportsEnd) {
    struct Case {
        const char* name;
        std::string bytes;
        bool more;
        std::int64_t position;
    };
    const Case cases[] = {
        {"blanks then a record", "   00040", true, 3},
        {"no blanks", "00040", true, 0},
        {"a file of blanks", "     ", false, 5},
        {"empty file", "", false, 0},
        {"line break is not a blank", "  \n ", true, 2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A buffer of 2 makes the run of three blanks cross a refill; the first other byte must
        // still be left unread.
        Reader reader(row.bytes, 2);
        EXPECT_EQ(skip_blanks(*reader.record, reader.in), row.more);
        EXPECT_EQ(reader.in.tell(), row.position);
    }
}

TEST(HoldsMoreThanPadding, PaddingOnlyIsNoneAndUnreadBytesCountAsMore) {
    struct Case {
        const char* name;
        std::string bytes;
        std::int64_t from, to;
        bool expected;
    };
    // The length 6 keeps the NUL inside the literal from ending it early. The total is 6 + 70000 =
    // 70006 bytes, the end used in the table.
    const std::string padding = std::string("  \r\n\0\x1a", 6) + std::string(70000, ' ');
    std::string late_letter = padding;
    late_letter[66000] = 'x';  // past the first buffer's worth of bytes
    // The range includes its first offset and excludes its last, so the letter at 66000 is missed
    // both by a range starting at 66001 and by one ending at 66000. Bytes that cannot be read
    // count as content, because they are not known to be padding.
    const Case cases[] = {
        {"blanks, line ends, zero and 0x1A bytes", padding, 0, 70006, false},
        {"a letter past the first buffer", late_letter, 0, 70006, true},
        {"a letter before the range", late_letter, 66001, 70006, false},
        {"a letter at the range's end, outside it", late_letter, 0, 66000, false},
        {"an empty range", "x", 0, 0, false},
        {"bytes past the end of the file", "  ", 0, 10, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TempFile file(row.bytes);
        ByteStream in;
        ASSERT_TRUE(in.open(file.path(), ByteStream::Mode::Read));
        EXPECT_EQ(holds_more_than_padding(in, row.from, row.to), row.expected);
    }
}

// The number of bytes written is the smaller of record_length and the image's size. Blank
// indicators raise record_length to 48 while the image holds 46, so 46 are written; deleting the
// subfield lowers it to 41, so the old image is cut there.
TEST(WriteRecord, WritesOnlyBytesTheImageHolds) {
    const std::string plain = iso2709(test_leader(), {data_field("245", "10", {{'a', "Title"}})});
    // A field that starts with a delimiter: parsing counts two indicator bytes
    // that the image does not hold.
    const std::string no_indicators = iso2709(test_leader(), {data_field("245", "", {{'a', "Title"}})});
    struct Case {
        const char* name;
        std::string bytes;
        bool parse;
        bool delete_last;  // delete the last node afterwards, without build_record
        std::uint32_t record_length;
        std::string written;
    };
    const Case cases[] = {
        {"as read", plain, false, false, 48, plain},
        {"parsed, well formed", plain, true, false, 48, plain},
        {"parsed, blank indicators added", no_indicators, true, false, 48, no_indicators},
        {"edited without build", plain, true, true, 41, plain.substr(0, 41)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto record = record_new(MarcFormat::Usmarc);
        load_raw(*record, row.bytes);
        if (row.parse) parse_record(*record);
        if (row.delete_last) {
            // The search makes the node current and delete_node acts on the current node, so the
            // order matters. The deletion takes 7 bytes off record_length, delimiter, code and
            // "Title", but leaves the image as it was.
            find_node(*record, "245a");
            delete_node(*record);
        }
        EXPECT_EQ(record->record_length, row.record_length);
        TempFile out;
        ByteStream stream;
        ASSERT_TRUE(stream.open(out.path(), ByteStream::Mode::WriteTruncate));
        EXPECT_TRUE(write_record(*record, stream));
        // The stream is closed before the file is compared, since written bytes may still be in
        // its buffer until then.
        ASSERT_TRUE(stream.close());
        EXPECT_EQ(out.contents(), row.written);
    }
}

TEST(WriteRecord, WritesNothingAndFailsWithoutImage) {
    auto record = record_new(MarcFormat::Usmarc);
    TempFile out;
    ByteStream stream;
    ASSERT_TRUE(stream.open(out.path(), ByteStream::Mode::WriteTruncate));
    EXPECT_FALSE(write_record(*record, stream));
    EXPECT_TRUE(stream.close());
    EXPECT_EQ(out.contents(), "");
}

// On Linux each write to /dev/full fails for lack of space, which gives a write error without
// filling a disk.
TEST(WriteRecord, ReportsFullDisk) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not available";
    auto record = record_new(MarcFormat::Usmarc);
    load_raw(*record, record_of_size(500));
    ByteStream stream;
    // The 64-byte buffer is smaller than the 500-byte record, so data must reach the device during
    // write_record and not first at close.
    ASSERT_TRUE(stream.open("/dev/full", ByteStream::Mode::WriteAppend, 64));
    EXPECT_FALSE(write_record(*record, stream));
    stream.close();
}

TEST(DecimalFields, DigitTestAndValues) {
    const auto* text = reinterpret_cast<const std::uint8_t*>("12a45");
    EXPECT_FALSE(all_digits(text, 5));
    EXPECT_TRUE(all_digits(text, 2));
    // A count of zero or less has no byte to reject and therefore passes.
    EXPECT_TRUE(all_digits(text, 0));
    EXPECT_TRUE(all_digits(text, -3));
    const std::uint8_t high[] = {'1', 0xB9, '3'};  // 0xB9 is no digit in any code page sense here
    EXPECT_FALSE(all_digits(high, 3));
    // In ASCII these are the direct neighbours of '0' and '9', so an off-by-one in either bound
    // shows up here.
    const std::uint8_t slash_colon[] = {'/', ':'};
    EXPECT_FALSE(all_digits(slash_colon, 1));
    EXPECT_FALSE(all_digits(slash_colon + 1, 1));

    struct Case {
        const char* text;
        std::int32_t value;
        std::uint32_t capped;
    };
    const Case cases[] = {
        {"00512", 512, 512},     {"00000", 0, 0},          {"64000", 64000, 64000},
        {"64001", 64001, 64001},  {"99999", 99999, 99999},  {"65535", 65535, 65535},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        const auto* digits = reinterpret_cast<const std::uint8_t*>(row.text);
        EXPECT_EQ(decimal_value(digits, 5), row.value);
        // The capped variant returns each of these values unchanged, up to 99999, the largest five
        // digits can state.
        EXPECT_EQ(decimal_value_capped(digits, 5), row.capped);
    }
    EXPECT_EQ(decimal_value(reinterpret_cast<const std::uint8_t*>("0042"), 4), 42);
}

}  // namespace
}  // namespace vellumin
