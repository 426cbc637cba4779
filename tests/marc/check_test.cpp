// The structure check: one damaged record per row, each with one oddity, and the
// code of the first test that fails. Positions that the damaged numbers put
// outside the image fail the test that looks there.
#include <gtest/gtest.h>

#include <string>

#include "marc/marc.h"
#include "support/record_builder.h"

namespace vellumin {
namespace {

using namespace test;

// 001 "abc" and 245 "10 $a Title": base address 49, record length 64.
std::string good_record() {
    // The 24-byte leader, two 12-byte entries and the terminator at byte 48 put the base address
    // at 49. The fields take 4 bytes ("abc" and its terminator) and 10 (indicators, delimiter,
    // code, "Title", terminator), and the record terminator at byte 63 ends the 64. The second
    // directory entry starts at 24 + 12 = 36, which is where the offsets in the tests below come
    // from.
    return iso2709(test_leader(), {control_field("001", "abc"), data_field("245", "10", {{'a', "Title"}})});
}

// Each call loads a fresh record, so the separators are the defaults and no verdict can depend on
// the row before.
CheckResult check_bytes(const std::string& bytes) {
    MarcRecord record;
    load_raw(record, bytes);
    return check_record(record);
}

// Order matters here as much as the codes. The 16-byte row also lacks a record terminator, yet it
// must report its base address, because the two numbers are tested before any terminator is looked
// for.
TEST(RecordCheck, FirstFailingTestGivesTheCode) {
    const std::string good = good_record();
    // The rows patch fixed offsets and use 63, 65 and 50 as off-by-one values, so a change in the
    // builder's layout has to stop the test here.
    ASSERT_EQ(good.size(), 64u);
    // The terminator at 40008 lets base address 40009 pass the directory terminator test. The
    // supposed directory is then 40009 - 24 - 1 = 39984 bytes, exactly 3332 entries, so the length
    // test passes too and the fault has to be found in the entries, where the x's stand in place
    // of digits.
    std::string huge_field = iso2709(test_leader(), {control_field("001", std::string(45000, 'x'))});
    huge_field[40008] = FT;
    struct Case {
        const char* name;
        std::string bytes;
        CheckResult expected;
    };
    // Some rows worked through. Base 50 makes the check look at byte 49, the 'a' of "abc", instead
    // of the terminator at 48. Base 38 finds a terminator at 37, but leaves 38 - 24 - 1 = 13
    // directory bytes, no multiple of 12. Length 9 for field 245 puts its last byte at 49 + 4 + 9
    // - 1 = 61, the 'e' of "Title". Length 0 at start 0 looks at 49 + 0 - 1 = 48, the directory's
    // own terminator, and so passes.
    const Case cases[] = {
        {"well formed", good, CheckResult::Ok},
        {"length field of four digits and a blank", with_byte(good, 4, ' '), CheckResult::LengthNotNumeric},
        {"record shorter than five bytes", "12", CheckResult::LengthNotNumeric},
        {"empty image", "", CheckResult::LengthNotNumeric},
        {"record of 99999 bytes", sized_record(99999), CheckResult::Ok},
        {"length 99999 of a short image", with_digits(good, 0, 99999, 5), CheckResult::NoRecordTerminator},
        {"base address not numeric", with_byte(good, 14, 'a'), CheckResult::BaseNotNumeric},
        {"record shorter than 17 bytes", "00016nam a220000", CheckResult::BaseNotNumeric},
        {"record of 16 bytes with 12-15 digits", "000160000000000", CheckResult::BaseNotNumeric},
        {"length one short of the terminator", with_digits(good, 0, 63, 5), CheckResult::NoRecordTerminator},
        {"length past the image", with_digits(good, 0, 65, 5), CheckResult::NoRecordTerminator},
        {"length 00000", with_digits(good, 0, 0, 5), CheckResult::NoRecordTerminator},
        {"base address one too far", with_digits(good, 12, 50, 5), CheckResult::NoDirectoryTerminator},
        {"base address 0", with_digits(good, 12, 0, 5), CheckResult::NoDirectoryTerminator},
        {"base address past the record", with_digits(good, 12, 5000, 5), CheckResult::NoDirectoryTerminator},
        {"base address 99999", with_digits(good, 12, 99999, 5), CheckResult::NoDirectoryTerminator},
        {"no field at all", iso2709(test_leader(), {}), CheckResult::BadDirectoryLength},
        {"base 38 of a one-field record, byte 37 a terminator",
         with_digits(iso2709(test_leader(), {control_field("001", "\x1E" "abc")}), 12, 38, 5),
         CheckResult::BadDirectoryLength},
        {"base above 32792: the whole directory is looked at", with_digits(huge_field, 12, 40009, 5),
         CheckResult::DirectoryNotNumeric},
        {"tag of letters and digits", with_byte(with_byte(good, 24 + 12, 'A'), 24 + 14, 'z'), CheckResult::Ok},
        {"tag with a punctuation mark", with_byte(good, 24 + 13, '#'), CheckResult::DirectoryNotNumeric},
        {"tag with a byte above 0x7F", with_byte(good, 24 + 12, '\xC3'), CheckResult::DirectoryNotNumeric},
        {"letter in a field start", with_byte(good, 24 + 12 + 8, 'A'), CheckResult::DirectoryNotNumeric},
        {"blank in a field length", with_byte(good, 24 + 3, ' '), CheckResult::DirectoryNotNumeric},
        {"field length one byte short", with_digits(good, 24 + 12 + 3, 9, 4), CheckResult::NoFieldTerminator},
        {"field start past the record end", with_digits(good, 24 + 12 + 7, 900, 5), CheckResult::NoFieldTerminator},
        {"field start 99999", with_digits(good, 24 + 7, 99999, 5), CheckResult::NoFieldTerminator},
        {"field length 9999", with_digits(good, 24 + 3, 9999, 4), CheckResult::NoFieldTerminator},
        {"field of length 0 pointing at the directory terminator", with_digits(good, 24 + 3, 0, 4), CheckResult::Ok},
        {"second field terminator inside a field",
         iso2709(test_leader(), {data_field("245", "10", {{'a', "Ti\x1Etle"}})}), CheckResult::Ok},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
        EXPECT_EQ(check_bytes(row.bytes), row.expected);
    }
}

// More than 2730 fields make a directory longer than 32767 bytes, which a record
// of up to 99999 bytes can hold; such a record is sound and parses whole.
TEST(RecordCheck, DirectoryLongerThan32767BytesPasses) {
    // Each field takes 6 bytes, so the record is 24 + 36000 + 1 + 18000 + 1 = 54026 bytes: the
    // directory alone passes 32767 while the whole stays within five length digits.
    std::vector<Field> fields;
    for (int i = 0; i < 3000; ++i) fields.push_back(data_field("650", " 0", {{'a', "x"}}));
    const std::string bytes = iso2709(test_leader(), fields);
    ASSERT_GT(bytes.size(), 24u + 3000u * 12u);
    MarcRecord record;
    load_raw(record, bytes);
    // Parsing follows only a record that passed, hence ASSERT: a failure here must not go on into
    // parse_record.
    ASSERT_EQ(check_record(record), CheckResult::Ok);
    parse_record(record);
    int nodes = 0;
    // The walk along next crosses heads and subfield nodes alike, so a list cut off partway
    // through the directory shows up as a low count.
    for (const FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) ++nodes;
    EXPECT_GT(nodes, 3000);  // the leader's node and every field's
}

TEST(RecordCheck, NoImageGivesNoRecord) {
    // Nothing is loaded, which is a different case from the empty image above: that one gives
    // LengthNotNumeric, this one NoRecord.
    MarcRecord record;
    EXPECT_EQ(check_record(record), CheckResult::NoRecord);
}

// The position of the first byte that is neither a tag character where a tag
// stands nor a digit where a number stands.
TEST(RecordCheck, DirectoryFaultIsPlacedAtItsByte) {
    const std::string good = good_record();
    struct Case {
        const char* name;
        std::string bytes;
        std::int64_t position;
    };
    // Positions count from the start of the image, not of the entry. Byte 37 is the middle
    // character of the second tag, and byte 28 the second of the four length digits at 27 to 30.
    const Case cases[] = {
        {"blank in the second tag", with_byte(good, 24 + 12 + 1, ' '), 24 + 12 + 1},
        {"letter in the first length", with_byte(good, 24 + 4, 'x'), 24 + 4},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        MarcRecord record;
        load_raw(record, row.bytes);
        const CheckDetail detail = check_record_detail(record);
        EXPECT_EQ(detail.result, CheckResult::DirectoryNotNumeric);
        EXPECT_EQ(detail.position, row.position);
    }
}

TEST(RecordCheck, UsesTheRecordsOwnSeparators) {
    std::string bytes = good_record();
    // Only the terminator's value changes; the sizes and numbers stay right, so nothing but the
    // choice of separator can decide the verdict.
    for (char& c : bytes) {
        if (c == FT) c = '#';
    }
    MarcRecord record;
    load_raw(record, bytes);
    EXPECT_EQ(check_record(record), CheckResult::NoDirectoryTerminator);
    // The image is the same as before. The check has to take the terminator from the record at the
    // time of the call.
    record.field_terminator = '#';
    EXPECT_EQ(check_record(record), CheckResult::Ok);
}

TEST(RecordCheck, ChangesNothing) {
    // Length 12 instead of 10 places the last byte of field 245 at 49 + 4 + 12 - 1 = 64, one past
    // the record, so the unchanged state is tested on a record that does not pass.
    const std::string bytes = with_digits(good_record(), 24 + 12 + 3, 12, 4);
    MarcRecord record;
    load_raw(record, bytes);
    check_record(record);
    EXPECT_EQ(raw_bytes(record), bytes);
    EXPECT_EQ(record.record_length, bytes.size());
    // The check builds no list; that is left to parse_record.
    EXPECT_EQ(record.first, nullptr);
}

// check_image takes a sound image in one pass and leaves every other to the
// tests in turn: its verdict is theirs for every byte of a record replaced by
// bytes that each test looks for, and for the record cut short or run long.
TEST(RecordCheck, TheOnePassAgreesWithEachTestInTurn) {
    const std::string good = good_record();
    const char replacements[] = {'0', '1', '4', '6', '9', 'A', 'z', ' ', '-', FT, RT, '\x1f', '\0', '\xff'};
    // This record has no image of its own. It only supplies the separators, while the bytes under
    // test are passed by pointer and size.
    MarcRecord separators;
    const auto agree = [&](const std::string& bytes) {
        const auto* image = reinterpret_cast<const std::uint8_t*>(bytes.data());
        const auto size = static_cast<std::int64_t>(bytes.size());
        const CheckDetail quick = check_image(separators, image, size);
        const CheckDetail stepwise = check_image_stepwise(separators, image, size);
        EXPECT_EQ(quick.result, stepwise.result);
        EXPECT_EQ(quick.position, stepwise.position);
        // Wrapped in std::string, the tags are compared by their characters, not by address.
        EXPECT_EQ(std::string(quick.tag), std::string(stepwise.tag));
    };
    int sound = 0;
    // 64 positions by 14 replacements give 896 images. Some replacements equal the byte already
    // there or change only field data, and those stay sound.
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (const char replacement : replacements) {
            // The cast makes the byte 0xff read as 255 in the trace, also where char is signed.
            SCOPED_TRACE("byte " + std::to_string(at) + " made " + std::to_string(static_cast<unsigned char>(replacement)));
            std::string bytes = good;
            bytes[at] = replacement;
            agree(bytes);
            sound += check_image(separators, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                 static_cast<std::int64_t>(bytes.size()))
                         .result == CheckResult::Ok;
        }
    }
    // Without one sound image the loop would compare only failing verdicts, and the path that
    // accepts a record in one pass would go untested.
    EXPECT_GT(sound, 0);
    // Sizes run from 0 to 66: 64 is the whole record, and 65 and 66 add one and two record
    // terminators after it.
    for (std::size_t size = 0; size <= good.size() + 2; ++size) {
        SCOPED_TRACE("size " + std::to_string(size));
        agree((good + std::string(2, RT)).substr(0, size));
    }
}

}  // namespace
}  // namespace vellumin
