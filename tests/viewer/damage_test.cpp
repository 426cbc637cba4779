// Damaged records: why each is damaged, in words on the title row; the bytes of
// a record that cannot be read; F6 to the next damaged record, wrapping, with
// its notice, its message when there is none, Esc, and the count F1 then
// shows; and the finder numbering records alike however the file is cut.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/colour_roles.h"
#include "records/check_text.h"
#include "records/record_finder.h"
#include "support/program/app_fixture.h"
#include "support/record_builder.h"
#include "support/screen_helpers.h"
#include "viewer/session.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;

const std::string SOUND = titled_record("Title");  // 001 at 49-51, 245 from 52 on

TEST(DamageReason, NamesTheTestThatFailedAndWhere) {
    struct Row {
        const char* name;
        std::string bytes;
        std::string reason;
    };
    const std::string directory_of_17 = with_digits(with_byte(SOUND, 41, FT), 12, 42, 5);
    // A writer that gives a field of 10005 bytes its length in five digits:
    // an entry of 13 bytes after one of 12.
    const std::string long_text = "  \x1f" "a" + std::string(10000, 'x') + FT;
    const std::string long_field = "10060nam a2200050   4500" "001000400000" "5201000500004" + std::string(1, FT) +
                                   "id1" + FT + long_text + RT;
    const Row rows[] = {
        {"sound", SOUND, ""},
        {"length not digits", with_byte(SOUND, 2, 'x'), "Error 2: record length is not a number"},
        {"base address not digits", with_byte(SOUND, 13, 'x'), "Error 4: base address is not a number"},
        {"length one short", with_digits(SOUND, 0, static_cast<unsigned>(SOUND.size() - 1), 5),
         "Error 5: no record terminator at byte " + std::to_string(SOUND.size() - 2)},
        {"base address on a directory digit", with_digits(SOUND, 12, 48, 5),
         "Error 6: no directory terminator at byte 47"},
        {"record length 0", with_digits(SOUND, 0, 0, 5), "Error 5: no record terminator: the record length is 0"},
        {"base address 0", with_digits(SOUND, 12, 0, 5), "Error 6: no directory terminator: the base address is 0"},
        {"directory not a multiple of 12", directory_of_17, "Error 7: directory length is not a multiple of 12"},
        {"no field at all", iso2709(test_leader(), {}), "Error 7: the record has no fields: its directory is empty"},
        {"a field of 10005 bytes", long_field, "Error 7: field 520 is 10005 bytes long, over the 9999 a directory entry can give"},
        {"punctuation in a tag", with_byte(SOUND, 24, '#'), "Error 8: directory is not digits at byte 24"},
        {"field length one long", with_digits(SOUND, 27, 4, 4), "Error 9: field 001 does not end at byte 52"},
    };
    MarcRecord separators;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(row.bytes.data());
        EXPECT_EQ(describe_check(check_image(separators, bytes, static_cast<std::int64_t>(row.bytes.size()))),
                  row.reason);
    }
}

using Damage = ViewerRun;

TEST_F(Damage, AnUnreadableRecordShowsItsBytesAndWhy) {
    // The second record's length runs past the end of the file.
    const std::string cut = "01000" + std::string(30, 'x') + RT;
    write_file("cut.mrc", SOUND + cut);
    platform.press(HP::PGDN);
    platform.press(HP::F2);
    run_on("cut.mrc");
    const TextScreen& shown = screen_at(1);
    EXPECT_EQ(row_text(shown, 25, 26, 31), "Error!");
    EXPECT_EQ(row_text(shown, 2, 2, 37), "01000" + std::string(30, 'x') + "\x1d");
    EXPECT_EQ(row_text(shown, 1, 43, 68), "Error 1: leng.. d: details");
    EXPECT_TRUE(span_has_attr(shown, 1, 43, 68, role_attribute(ColourRole::Damaged)));
    // Its bytes are for the eye only: there is still nothing to save.
    EXPECT_NE(row_text(screen_at(2), 12, 1, 80).find("it could not be read"), std::string::npos);
}

TEST_F(Damage, TheReasonGoesWithTheDamagedRecord) {
    write_file("two.mrc", with_byte(SOUND, 24, '#') + SOUND);
    platform.press(HP::PGDN);
    run_dos_sorted("two.mrc");
    EXPECT_EQ(row_text(screen_at(0), 1, 43, 68), "Error 8: dire.. d: details");
    EXPECT_EQ(row_text(screen_at(1), 1, 43, 68), "DOS" + std::string(23, ' '));
}

TEST_F(Damage, F6GoesToTheNextDamagedRecordAndWrapsWithANotice) {
    const std::string bad = with_byte(SOUND, 24, '#');
    write_file("f6.mrc", SOUND + bad + SOUND + SOUND + bad + SOUND);
    platform.press(HP::F6);
    platform.press(HP::F6);
    platform.press(HP::F6);  // wraps to record 2
    platform.press(HP::DOWN);
    run_on("f6.mrc");
    EXPECT_EQ(row_text(screen_at(1), 1, 70, 79), "     2 / 6");
    EXPECT_EQ(row_text(screen_at(1), 25, 26, 31), "Error!");
    EXPECT_EQ(row_text(screen_at(2), 1, 70, 79), "     5 / 6");
    EXPECT_EQ(row_text(screen_at(3), 1, 70, 79), "     2 / 6");
    // Longer than the band: whole on the row below the title.
    EXPECT_EQ(row_text(screen_at(3), 1, 43, 68), std::string(26, ' '));
    EXPECT_EQ(row_text(screen_at(3), 2, 2, 30), "Went on from the first record");
    EXPECT_TRUE(span_has_attr(screen_at(3), 2, 2, 30, role_attribute(ColourRole::Notice)));
    // The notice lasts until the next key; the reason comes back.
    EXPECT_EQ(row_text(screen_at(4), 1, 43, 68), "Error 8: dire.. d: details");
    EXPECT_TRUE(platform.tones().empty());
}

TEST_F(Damage, F6WithoutADamagedRecordSaysSoAndF1CountsNone) {
    write_file("clean.mrc", numbered_records(30));
    platform.press(HP::F1);
    platform.press(HP::ENTER);
    platform.press(HP::F6);
    platform.press(HP::ENTER);
    platform.press(HP::F1);
    platform.press(HP::ENTER);
    run_on("clean.mrc");
    EXPECT_EQ(row_text(screen_at(1), 15, 24, 59), std::string(36, ' '));  // not known yet
    EXPECT_NE(row_text(screen_at(3), 12, 1, 80).find("No damaged record"), std::string::npos);
    EXPECT_EQ(row_text(screen_at(4), 1, 70, 79), "    1 / 30");
    EXPECT_EQ(row_text(screen_at(5), 15, 24, 43), "  Damaged Records: 0");
}

TEST_F(Damage, EscAbandonsF6AndTheRecordStays) {
    const std::string bad = with_byte(SOUND, 24, '#');
    write_file("esc.mrc", SOUND + SOUND + bad);
    platform.press(HP::F6, {HP::ESC});
    platform.press(HP::PGDN);
    run_on("esc.mrc");
    EXPECT_EQ(row_text(screen_at(1), 1, 70, 79), "     1 / 3");
    EXPECT_EQ(screen_at(1).cells, screen_at(0).cells);
    EXPECT_EQ(row_text(screen_at(2), 1, 70, 79), "     2 / 3");
}

TEST_F(Damage, F6OnTheSamplesFindsTheirDamagedRecord) {
    const std::string data = std::string(VELLUMIN_SOURCE_DIR) + "/data/";
    struct Row {
        const char* file;
        const char* counter;
    };
    for (const Row& row : {Row{"usmarc.mrc", "     4 / 8"}, Row{"unimarc.mrc", "     4 / 8"}, Row{"rusmarc.mrc", "     3 / 8"}}) {
        SCOPED_TRACE(row.file);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        platform.press(HP::F6);
        platform.press(HP::F6);
        run_on(data + row.file);
        EXPECT_EQ(row_text(screen_at(1), 1, 70, 79), row.counter);
        EXPECT_EQ(row_text(screen_at(1), 25, 26, 31), "Error!");
        EXPECT_EQ(row_text(screen_at(2), 1, 70, 79), row.counter);  // the only one: found again
        EXPECT_EQ(row_text(screen_at(2), 2, 2, 30), "Went on from the first record");
    }
}

TEST_F(Damage, TheFinderNumbersRecordsAlikeHoweverTheFileIsCut) {
    // Damaged records at known numbers, among records of different lengths, one
    // of them longer than the pieces, and one that cannot be read at the end.
    std::string bytes;
    std::vector<std::int64_t> damaged;
    for (int n = 1; n <= 60; ++n) {
        std::string record = titled_record(std::string(static_cast<std::size_t>(n * 7 % 50 + (n == 20 ? 900 : 1)), 'z'));
        if (n % 11 == 3 || n == 59) {
            record = with_byte(record, 25, '#');
            damaged.push_back(n);
        }
        bytes += record;
    }
    bytes += "01000short";
    bytes += RT;
    damaged.push_back(61);
    const std::string path = write_file("cut.mrc", bytes).string();

    for (std::size_t piece_size : {std::size_t{1}, std::size_t{5}, std::size_t{64}, std::size_t{1000}, DEFAULT_PIECE_SIZE}) {
        for (int workers : {1, 4}) {
            SCOPED_TRACE("piece " + std::to_string(piece_size) + ", workers " + std::to_string(workers));
            const std::unique_ptr<IndexedFile> indexed = index_file(path, piece_size, workers);
            ASSERT_NE(indexed, nullptr);
            Session& session = indexed->session;
            ASSERT_EQ(session.file.record_count, 61);
            for (std::int64_t from : {std::int64_t{1}, std::int64_t{3}, std::int64_t{20}, std::int64_t{59}, std::int64_t{61}}) {
                SCOPED_TRACE(from);
                session.record_no = from;
                const FindResult found = find_record(session, damaged_test(*session.file.record));
                auto next = std::upper_bound(damaged.begin(), damaged.end(), from);
                const std::int64_t expected = next == damaged.end() ? damaged.front() : *next;
                EXPECT_EQ(found.kind, FindResult::Kind::Found);
                EXPECT_EQ(found.record_no, expected);
                EXPECT_EQ(found.wrapped, next == damaged.end());
            }
        }
    }
}

TEST_F(Damage, TheFinderReachesTheRecordTheFileEndsInsideHoweverTheFileIsCut) {
    std::string bytes = numbered_records(40);
    const std::string cut = titled_record(std::string(200, 'z')).substr(0, 150);
    for (std::size_t piece_size : {std::size_t{1}, std::size_t{7}, std::size_t{64}, bytes.size(), DEFAULT_PIECE_SIZE}) {
        for (int workers : {1, 4}) {
            SCOPED_TRACE("piece " + std::to_string(piece_size) + ", workers " + std::to_string(workers));
            const std::string path = write_file("tail.mrc", bytes + cut).string();
            const std::unique_ptr<IndexedFile> indexed = index_file(path, piece_size, workers);
            ASSERT_NE(indexed, nullptr);
            Session& session = indexed->session;
            ASSERT_EQ(session.file.record_count, 41);
            EXPECT_EQ(session.file.unterminated_bytes, 150);
            for (std::int64_t from : {std::int64_t{1}, std::int64_t{40}, std::int64_t{41}}) {
                SCOPED_TRACE(from);
                session.record_no = from;
                const FindResult found = find_record(session, damaged_test(*session.file.record));
                EXPECT_EQ(found.kind, FindResult::Kind::Found);
                EXPECT_EQ(found.record_no, 41);
                EXPECT_EQ(found.wrapped, from == 41);
            }
        }
    }
}

// A file cut short after the scan counted its records: every record the cut
// leaves without all its bytes is one that load_record shows damaged, and the
// finder finds exactly those, whatever the pieces and from wherever it starts.
TEST_F(Damage, TheFinderFindsTheRecordsAFileCutShortLost) {
    std::string bytes;
    std::vector<std::int64_t> ends;  // where each record ends
    for (int n = 1; n <= 40; ++n) {
        bytes += titled_record(std::string(static_cast<std::size_t>(n * 13 % 40 + (n == 30 ? 900 : 1)), 'q'));
        ends.push_back(static_cast<std::int64_t>(bytes.size()));
    }
    struct Cut {
        const char* name;
        std::int64_t size;
    };
    const Cut cuts[] = {
        {"inside the last record", ends[39] - 10},
        {"at the end of record 25", ends[24]},
        {"inside the length of record 10", ends[8] + 3},
        {"inside record 30, longer than a piece", ends[28] + 500},
    };
    const std::string path = (dir() / "cut.mrc").string();
    for (const Cut& cut : cuts) {
        const std::int64_t first_lost = std::upper_bound(ends.begin(), ends.end(), cut.size) - ends.begin() + 1;
        for (std::size_t piece_size : {std::size_t{1}, std::size_t{64}, std::size_t{1000}, DEFAULT_PIECE_SIZE}) {
            for (int workers : {1, 4}) {
                SCOPED_TRACE(std::string(cut.name) + ", piece " + std::to_string(piece_size) + ", workers " +
                             std::to_string(workers));
                write_file("cut.mrc", bytes);
                HeadlessPlatform quiet;
                Session session(quiet);
                ASSERT_TRUE(session.file.stream.open(path, ByteStream::Mode::Read, INPUT_BUFFER_SIZE));
                session.file.size = static_cast<std::int64_t>(bytes.size());
                session.file.record = record_new(MarcFormat::Usmarc);
                session.file.scan_settings = {piece_size, workers};
                ASSERT_EQ(build_index(session), WorkEnd::Done);
                ASSERT_EQ(session.file.record_count, 40);
                std::filesystem::resize_file(path, static_cast<std::uintmax_t>(cut.size));
                for (std::int64_t from : {std::int64_t{1}, first_lost - 1, first_lost, std::int64_t{40}}) {
                    if (from < 1) continue;
                    SCOPED_TRACE(from);
                    session.record_no = from;
                    const FindResult found = find_record(session, damaged_test(*session.file.record));
                    const std::int64_t expected = from < first_lost ? first_lost : (from < 40 ? from + 1 : first_lost);
                    EXPECT_EQ(found.kind, FindResult::Kind::Found);
                    EXPECT_EQ(found.record_no, expected);
                    EXPECT_EQ(found.wrapped, from == 40);
                }
            }
        }
    }
}

// End after the file lost its last bytes says why the record cannot be read;
// F6 finds that record, which it shows marked; a search still finds the
// records before the cut. (The file is larger than the input's buffer, so the
// last records are read from the file, not from bytes read before the cut.)
TEST_F(Damage, AFileCutShortWhileOpenSaysItChanged) {
    std::string bytes;
    for (int n = 1; n <= 30; ++n) {
        const std::string title = n == 29 ? "needle" : "hay";
        bytes += titled_record(title + " " + std::string(9000, 'q'));
    }
    ASSERT_GT(bytes.size(), 2 * INPUT_BUFFER_SIZE);
    const std::filesystem::path path = write_file("shrinking.mrc", bytes);
    platform.press_after([&] { std::filesystem::resize_file(path, bytes.size() - 10); }, HP::END);
    platform.press(HP::HOME);
    platform.press(HP::F6);
    platform.press(HP::HOME);
    platform.press(HP::F7);
    platform.press_text("needle");
    platform.press(HP::ENTER);
    run_on("shrinking.mrc");
    ASSERT_GE(waits(), 5u);
    EXPECT_EQ(row_text(screen_at(1), 1, 43, 68), "Error 1: the.. d: details ");
    EXPECT_EQ(row_text(screen_at(1), 25, 26, 31), "Error!");
    EXPECT_EQ(row_text(screen_at(3), 1, 70, 79), "   30 / 30");
    EXPECT_EQ(row_text(screen_at(3), 25, 26, 31), "Error!");
    EXPECT_EQ(row_text(screen_at(3), 1, 43, 68), "Error 1: the.. d: details ");
    EXPECT_EQ(row_text(screen_at(waits() - 1), 1, 70, 79), "   29 / 30");
}

// A file whose bytes can no longer be read at all (here its descriptor now
// reads from an empty pipe, which refuses pread) is a failed read, told as
// one, never "No damaged record".
TEST_F(Damage, AReadThatFailsIsNotANothingFound) {
    std::string bytes;
    for (int n = 1; n <= 30; ++n) bytes += titled_record(std::string(9000, 'q'));
    const std::string path = write_file("failing.mrc", bytes).string();
    HeadlessPlatform quiet;
    Session session(quiet);
    ASSERT_TRUE(session.file.stream.open(path, ByteStream::Mode::Read, INPUT_BUFFER_SIZE));
    session.file.size = static_cast<std::int64_t>(bytes.size());
    session.file.record = record_new(MarcFormat::Usmarc);
    ASSERT_EQ(build_index(session), WorkEnd::Done);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_GE(::dup2(ends[0], session.file.stream.fd()), 0);
    ::close(ends[0]);
    ::close(ends[1]);
    session.record_no = 1;
    EXPECT_EQ(find_record(session, damaged_test(*session.file.record)).kind, FindResult::Kind::ReadFailed);
}

}  // namespace
}  // namespace vellumin::test

namespace vellumin::test {
namespace {

using GuessedFile = ViewerRun;

TEST_F(GuessedFile, OpensFromItsLeaderCountsItsUnterminatedTailAndSaysTheFlavourIsGuessed) {
    // Junk before the first leader, and a last record cut before its terminator.
    const std::string second = titled_record("Second");
    write_file("g.mrc", std::string("\x1d\n", 2) + SOUND + second.substr(0, second.size() - 1));
    platform.press(HP::F1);
    platform.press(HP::ENTER);
    platform.press(HP::END);
    EXPECT_EQ(run_on("g.mrc"), 0);
    EXPECT_EQ(row_text(screen_at(0), 1, 70, 79), "     1 / 2");
    EXPECT_EQ(row_text(screen_at(0), 25, 26, 31), "MARC  ");  // the first record is sound
    EXPECT_EQ(row_text(screen_at(1), 10, 24, 49), "     Type of file: USMARC ");
    EXPECT_EQ(row_text(screen_at(1), 10, 43, 58), "USMARC (guessed)");
    EXPECT_EQ(row_text(screen_at(3), 1, 70, 79), "     2 / 2");
    EXPECT_EQ(row_text(screen_at(3), 25, 26, 31), "Error!");
}

}  // namespace
}  // namespace vellumin::test

namespace vellumin::test {
namespace {

using FileEnd = ViewerRun;

// A file whose first leader is sound (so nothing is guessed) and whose last
// terminator is followed by the given bytes: padding after it is no record;
// anything more is one more record, damaged, which F6 finds and F1 tells of.
TEST_F(FileEnd, BytesAfterTheLastTerminatorAreARecordUnlessTheyArePadding) {
    const std::string second = titled_record("Second");
    struct Row {
        const char* name;
        std::string tail;
        bool a_record;
        std::string f1_first;  // the two lines F1 adds, from column 24
        std::string f1_second;
    };
    const Row rows[] = {
        {"nothing", "", false, "", ""},
        {"a line break", "\n", false, "", ""},
        {"padding of every kind", std::string("  \r\n\0\0\x1a\n", 8), false, "", ""},
        {"a record cut short", second.substr(0, 40), true, "The file ends inside record 3", "(40 bytes of it are there)"},
        {"one stray byte", "7", true, "The file ends inside record 3", "(1 byte of it is there)"},
        {"a line break, then a record cut short", "\n" + second.substr(0, 30), true,
         "The file ends inside record 3", "(31 bytes of it are there)"},
        {"a whole record ending in another byte", with_byte(second, second.size() - 1, '.'), true,
         "The file ends inside record 3", "(" + std::to_string(second.size()) + " bytes of it are there)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        write_file("end.mrc", SOUND + SOUND + row.tail);
        platform.press(HP::END);
        platform.press(HP::F1);
        platform.press(HP::ESC);
        platform.press(HP::HOME);
        platform.press(HP::F6);
        EXPECT_EQ(run_on("end.mrc"), 0);
        ASSERT_GE(waits(), 6u);
        const TextScreen& info = screen_at(2);
        const TextScreen& after_f6 = screen_at(5);
        if (row.a_record) {
            EXPECT_EQ(row_text(screen_at(1), 1, 70, 79), "     3 / 3");
            EXPECT_EQ(row_text(screen_at(1), 25, 26, 31), "Error!");
            EXPECT_EQ(row_text(info, 14, 24, 44), "Number of Records: 3 ");
            EXPECT_EQ(row_text(info, 17, 24, 59), row.f1_first + std::string(36 - row.f1_first.size(), ' '));
            EXPECT_EQ(row_text(info, 18, 24, 59), row.f1_second + std::string(36 - row.f1_second.size(), ' '));
            EXPECT_EQ(char_at(info, 19, 19), 0xC8);  // the window's border is below them
            EXPECT_EQ(row_text(after_f6, 1, 70, 79), "     3 / 3");
        } else {
            EXPECT_EQ(row_text(screen_at(1), 1, 70, 79), "     2 / 2");
            EXPECT_EQ(row_text(screen_at(1), 25, 26, 31), "MARC  ");
            EXPECT_EQ(char_at(info, 17, 19), 0xC8);  // the window of a file that ends after a terminator
            EXPECT_NE(row_text(after_f6, 12, 1, 80).find("No damaged record"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace vellumin::test
