// The keys a terminal user expects, beside the PC's: each does what the key
// it stands beside does, shown by running the viewer with either and comparing
// the screens and beeps; paging within a record, with Space going on to the
// next record at the end of one; backward search and its repeats; the help
// screen drawn from the key table; letters typed into a field stay letters.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/startup.h"
#include "console/console.h"
#include "dialogs/dialogs.h"
#include "platform/colour_roles.h"
#include "records/record_finder.h"
#include "support/program/app_fixture.h"
#include "support/screen_helpers.h"
#include "text/search_text.h"
#include "viewer/key_table.h"
#include "viewer/session.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;
constexpr KeyValue SHIFT_F7 = 0x5A00;
const ToneRecord BEEP{1000, 75};

using KeyList = std::vector<KeyValue>;

KeyValue key(char c) { return HP::character(c); }
KeyValue ctrl(char letter) { return HP::character(static_cast<char>(letter - 'A' + 1)); }

std::vector<KeyValue> times(int count, KeyValue value) { return std::vector<KeyValue>(static_cast<std::size_t>(count), value); }

std::vector<KeyValue> typed(const std::string& text) {
    std::vector<KeyValue> keys;
    for (char c : text) keys.push_back(key(c));
    return keys;
}

std::vector<KeyValue> operator+(std::vector<KeyValue> a, const std::vector<KeyValue>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A record of 1 + 1 + lines display lines in the Fields view: far longer than
// the work area's 23 rows at 80 x 25.
std::string long_record(int lines, const std::string& id = "long") {
    std::string data = "10";
    for (int i = 0; i < lines; ++i) data += "\x1f" "aLine " + std::to_string(i);
    return marc_record({{"001", id}, {"245", data}});
}

// What one run on its own platform showed: the screen at its last wait, its
// waits, its beeps and its exit code.
struct RunResult {
    std::vector<Cell> last_screen;
    std::size_t waits = 0;
    std::vector<ToneRecord> tones;
    int code = -1;
};

class Keys : public ViewerRun {
protected:
    RunResult run_keys(const std::string& file, const std::vector<KeyValue>& keys) {
        return run_script(file, [&keys](HeadlessPlatform& own) {
            for (KeyValue k : keys) own.press(k);
        });
    }
    // A run on its own platform with keys scripted by script.
    RunResult run_script(const std::string& file, const std::function<void(HeadlessPlatform&)>& script) {
        HeadlessPlatform own;
        own.keep_snapshots = true;
        script(own);
        std::FILE* out = std::tmpfile();
        RunResult result;
        result.code = run_viewer({"vellumin", file}, [&own]() -> Platform& { return own; }, out);
        std::fclose(out);
        result.waits = own.snapshots().size();
        if (!own.snapshots().empty()) result.last_screen = own.snapshots().back().cells;
        result.tones = own.tones();
        return result;
    }
};

struct SameAsCase {
    const char* name;
    std::string file;
    std::vector<KeyValue> before;  // pressed first in both runs
    std::vector<KeyValue> new_keys;
    std::vector<KeyValue> old_keys;
};

TEST_F(Keys, EachNewKeyDoesWhatTheKeyBesideItDoes) {
    const std::string three = titled_record("First") + titled_record("Second hit") + titled_record("Third hit");
    const std::string longs = long_record(60, "one") + long_record(60, "two");
    const std::string raw_long = long_record(300, "one") + long_record(300, "two");  // 40 raw lines each
    const SameAsCase cases[] = {
        {"q quits as F10, and the key after it is never read", three, {}, {key('q'), HP::PGDN}, {HP::F10, HP::PGDN}},
        {"g as Home", three, {HP::PGDN, HP::PGDN}, {key('g')}, {HP::HOME}},
        {"G as End", three, {}, {key('G')}, {HP::END}},
        {"j as Down", longs, {}, {key('j'), key('j')}, {HP::DOWN, HP::DOWN}},
        {"Ctrl-N as Down", longs, {}, {ctrl('N')}, {HP::DOWN}},
        {"k as Up", longs, times(3, HP::DOWN), {key('k')}, {HP::UP}},
        {"Ctrl-P as Up", longs, times(3, HP::DOWN), {ctrl('P')}, {HP::UP}},
        {"k at the top as Up", longs, {}, {key('k')}, {HP::UP}},
        {"/ as F7", three, {}, KeyList{key('/')} + typed("hit") + KeyList{HP::ENTER},
         KeyList{HP::F7} + typed("hit") + KeyList{HP::ENTER}},
        {"n as Shift-F7", three, KeyList{HP::F7} + typed("hit") + KeyList{HP::ENTER}, {key('n')}, {SHIFT_F7}},
        {"n with no search yet as F7", three, {}, KeyList{key('n')} + typed("third") + KeyList{HP::ENTER},
         KeyList{HP::F7} + typed("third") + KeyList{HP::ENTER}},
        {"Space as a work area of Downs", longs, {}, {key(' ')}, times(23, HP::DOWN)},
        {"Ctrl-F as Space", longs, {}, {ctrl('F')}, {key(' ')}},
        {"Space twice as two work areas of Downs", longs, {}, {key(' '), key(' ')}, times(46, HP::DOWN)},
        {"Space near the end stops at the last line", longs, {}, times(2, key(' ')), times(62, HP::DOWN)},
        {"b as a work area of Ups", longs, times(30, HP::DOWN), {key('b')}, times(23, HP::UP)},
        {"b near the top stops at the first line", longs, times(5, HP::DOWN), {key('b')}, times(5, HP::UP)},
        {"Ctrl-B as b", longs, times(40, HP::DOWN), {ctrl('B')}, {key('b')}},
        {"Space in the raw view as Downs", raw_long, {HP::F4}, {key(' ')}, times(23, HP::DOWN)},
        {"Space at the record's end as PgDn", three, {}, {key(' ')}, {HP::PGDN}},
        {"Space at a long record's end as PgDn", longs, times(40, HP::DOWN), {key(' ')}, {HP::PGDN}},
        {"Space at the last record's end beeps as PgDn", three, {HP::END}, {key(' ')}, {HP::PGDN}},
        {"Ctrl-F at the record's end stays", three, {}, {ctrl('F')}, {}},
        {"h and Esc leave the screen as it was", three, {HP::PGDN}, {key('h'), HP::ESC}, {}},
        {"a letter of no key beeps", three, {}, {key('x')}, {HP::INS}},
    };
    const std::string path = write_file("keys.mrc", "").string();
    for (const SameAsCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("keys.mrc", c.file);
        const RunResult with_new = run_keys(path, c.before + c.new_keys);
        const RunResult with_old = run_keys(path, c.before + c.old_keys);
        EXPECT_EQ(with_new.code, 0);
        EXPECT_EQ(with_new.tones, with_old.tones);
        EXPECT_TRUE(with_new.last_screen == with_old.last_screen);
        EXPECT_EQ(with_new.waits, with_old.waits - c.old_keys.size() + c.new_keys.size());
    }
}

TEST_F(Keys, SpaceReadsAFileThroughAndEndsOnTheLastRecordsLastLine) {
    write_file("s.mrc", long_record(30, "one") + titled_record("Short"));
    // One: lines 1-23, then 10-32 (its last), then record two, then a beep.
    for (int i = 0; i < 3; ++i) platform.press(key(' '));
    run_on("s.mrc");
    EXPECT_EQ(row_text(screen_at(0), 2, 2, 4), "ldr");
    EXPECT_EQ(row_text(screen_at(1), 24, 11, 18), "Line 29 ");  // the last line at the bottom
    EXPECT_EQ(row_text(screen_at(2), 1, 70, 79), "     2 / 2");
    EXPECT_EQ(row_text(screen_at(3), 1, 70, 79), "     2 / 2");
    EXPECT_EQ(platform.tones(), std::vector<ToneRecord>{BEEP});
}

// Hits in records 2, 4 and 6 of 7.
std::string hits_file() {
    std::string file;
    for (int i = 1; i <= 7; ++i) file += titled_record(i % 2 == 0 ? "hit " + std::to_string(i) : "miss");
    return file;
}

TEST_F(Keys, QuestionMarkAndCapitalNSearchBackwardAndGoRoundTheStart) {
    write_file("s.mrc", hits_file());
    platform.press(HP::F5);
    platform.press_text("5");
    platform.press(HP::ENTER);
    platform.press(key('?'));
    platform.press_text("HIT");
    platform.press(HP::ENTER);  // 4
    platform.press(key('N'));   // 2
    platform.press(key('N'));   // round the start: 6
    platform.press(key('n'));   // forward again, round the end: 2
    run_on("s.mrc");
    EXPECT_EQ(row_text(screen_at(3), 1, 70, 79), "     5 / 7");
    EXPECT_EQ(row_text(screen_at(8), 1, 70, 79), "     4 / 7");
    EXPECT_TRUE(span_has_attr(screen_at(8), 4, 11, 13, role_attribute(ColourRole::Match)));  // the match marked
    EXPECT_EQ(row_text(screen_at(9), 1, 70, 79), "     2 / 7");
    EXPECT_EQ(row_text(screen_at(10), 1, 70, 79), "     6 / 7");
    EXPECT_EQ(row_text(screen_at(10), 2, 2, 37), "Search went on from the first record");
    EXPECT_EQ(row_text(screen_at(11), 1, 70, 79), "     2 / 7");
    EXPECT_EQ(row_text(screen_at(11), 2, 2, 37), "Search went on from the first record");
    EXPECT_TRUE(platform.tones().empty());
}

TEST_F(Keys, BackwardNotFoundIsToldAndTheRecordStays) {
    write_file("s.mrc", hits_file());
    platform.press(HP::PGDN);
    platform.press(key('?'));
    platform.press_text("absent");
    platform.press(HP::ENTER);
    platform.press(HP::ENTER);
    run_on("s.mrc");
    EXPECT_NE(row_text(screen_at(9), 12).find("Not found: absent"), std::string::npos);
    EXPECT_EQ(row_text(screen_at(10), 1, 70, 79), "     2 / 7");
}

// The finder backward, however the file is cut into pieces: the last match
// before the record shown, else the last from it to the end, wrapped.
TEST_F(Keys, TheFinderBackwardFindsTheLastMatchBeforeTheRecordShown) {
    const std::string path = write_file("s.mrc", hits_file()).string();
    struct Case {
        std::int64_t from, found;
        bool wrapped;
    };
    const Case cases[] = {{5, 4, false}, {7, 6, false}, {3, 2, false}, {2, 6, true}, {1, 6, true}, {6, 4, false}};
    for (std::size_t piece_size : {std::size_t{3}, std::size_t{50}, DEFAULT_PIECE_SIZE}) {
        SCOPED_TRACE(piece_size);
        const std::unique_ptr<IndexedFile> indexed = index_file(path, piece_size, 3);
        ASSERT_NE(indexed, nullptr);
        Session& session = indexed->session;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.from);
            session.record_no = c.from;
            const FindResult found = find_record(session, search_test(*session.file.record, ViewerCharset::Dos, fold_text(U"hit")),
                                                 SearchDirection::Backward);
            EXPECT_EQ(found.kind, FindResult::Kind::Found);
            EXPECT_EQ(found.record_no, c.found);
            EXPECT_EQ(found.wrapped, c.wrapped);
        }
    }
}

// Letters that are keys on the main screen are text in a field: q, / and n
// typed into the Search field are searched for, and the dialog stays open
// while they are typed.
TEST_F(Keys, LettersTypedIntoTheSearchFieldStayText) {
    write_file("s.mrc", titled_record("First") + titled_record("a/qn b"));
    platform.press(HP::F7);
    platform.press_text("/qn");
    platform.press(HP::ENTER);
    run_on("s.mrc");
    EXPECT_EQ(row_text(screen_at(4), 13, 26, 28), "/qn");
    EXPECT_EQ(row_text(screen_at(5), 1, 70, 79), "     2 / 2");
    EXPECT_TRUE(platform.tones().empty());
}

TEST_F(Keys, QInTheGoToFieldBeepsAndQuitsNothing) {
    write_file("s.mrc", titled_record("First") + titled_record("Second"));
    platform.press(HP::F5);
    platform.press(key('q'));
    platform.press_text("2");
    platform.press(HP::ENTER);
    run_on("s.mrc");
    EXPECT_EQ(row_text(screen_at(4), 1, 70, 79), "     2 / 2");
}

// A paste: into a field it arrives whole, though a dialog drops keys typed
// ahead of it; into the main screen or a window without a field it is ignored.
using Paste = Keys;

TEST_F(Paste, APasteIntoTheSearchFieldArrivesWhole) {
    write_file("s.mrc", titled_record("First") + titled_record("x ocm00123456 y"));
    platform.press(HP::F7);
    platform.press_paste(U"Второй ");
    platform.press(HP::ESC);
    platform.press(HP::F7);
    platform.press_paste(U"ocm00123456");
    platform.press(HP::ENTER);
    run_on("s.mrc");
    EXPECT_EQ(row_utf8(screen_at(2), 13, 26, 32), "Второй ");
    EXPECT_EQ(row_text(screen_at(5), 13, 26, 36), "ocm00123456");
    EXPECT_EQ(row_text(screen_at(6), 1, 70, 79), "     2 / 2");
    EXPECT_TRUE(platform.tones().empty());
}

TEST_F(Paste, APasteIntoTheGoToFieldArrivesWhole) {
    write_file("many.mrc", numbered_records(1234));
    platform.press(HP::F5);
    platform.press_paste(U"1200");
    platform.press(HP::ENTER);
    run_on("many.mrc");
    EXPECT_EQ(row_text(screen_at(3), 1, 66, 80), "   1200 / 1234 ");
}

TEST_F(Paste, APasteIntoTheMainScreenOrAWindowWithoutAFieldIsIgnored) {
    write_file("s.mrc", titled_record("First") + titled_record("Second"));
    platform.press_paste(U"qG j");  // would quit, go to the end, page, scroll
    platform.press(HP::F1);
    platform.press_paste(U"x");  // would close the window
    platform.press(HP::PGDN);    // closes it
    platform.press(HP::PGDN);
    run_on("s.mrc");
    EXPECT_TRUE(platform.tones().empty());
    EXPECT_TRUE(screen_at(1).cells == screen_at(0).cells);
    EXPECT_EQ(row_text(screen_at(2), 7, 34, 44), " File Info ");
    EXPECT_TRUE(screen_at(3).cells == screen_at(2).cells);  // still open after the paste
    EXPECT_TRUE(screen_at(4).cells == screen_at(0).cells);  // closed by PgDn
    EXPECT_EQ(row_text(screen_at(5), 1, 70, 79), "     2 / 2");
}

// The help screen: the key table's lines, the first ones at the top, scrolled
// by the keys that scroll a record; the last line reached with End.
TEST_F(Keys, TheHelpScreenShowsTheKeyTableAndScrolls) {
    write_file("s.mrc", titled_record("First"));
    platform.press(key('h'));
    platform.press(HP::DOWN);
    platform.press(key('G'));
    platform.press(HP::DOWN);  // at the end: a beep
    platform.press(HP::ESC);
    run_on("s.mrc");
    const std::vector<std::string> lines = key_help_lines();
    ASSERT_GT(lines.size(), 13U);
    const auto shown = [](const TextScreen& screen, int row) {
        std::string text = row_text(screen, row, 6, 73);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    const TextScreen& opened = screen_at(1);
    EXPECT_EQ(row_text(opened, 5, 37, 42), " Keys ");
    for (int i = 0; i < 13; ++i) EXPECT_EQ(shown(opened, 6 + i), lines[static_cast<std::size_t>(i)]);
    EXPECT_NE(row_text(opened, 19).find(" 1-13 / " + std::to_string(lines.size()) + " "), std::string::npos);
    EXPECT_EQ(shown(screen_at(2), 6), lines[1]);
    const TextScreen& end = screen_at(3);
    EXPECT_EQ(shown(end, 18), lines.back());
    EXPECT_EQ(shown(end, 6), lines[lines.size() - 13]);
    EXPECT_EQ(platform.tones(), std::vector<ToneRecord>{BEEP});
    EXPECT_TRUE(screen_at(5).cells == screen_at(0).cells);
}

TEST_F(Keys, F1InTheFileInformationOpensTheHelp) {
    write_file("s.mrc", titled_record("First"));
    platform.press(HP::F1);
    platform.press(HP::F1);
    platform.press(HP::ESC);
    run_on("s.mrc");
    EXPECT_EQ(row_text(screen_at(1), 7, 34, 44), " File Info ");
    EXPECT_EQ(row_text(screen_at(2), 5, 37, 42), " Keys ");
    EXPECT_TRUE(screen_at(3).cells == screen_at(0).cells);
}

// Every line of the help fits the help screen, every key is in one row only,
// and every row has a key, a heading and a handler.
TEST(KeyTable, EveryKeyOnceAndEveryLineFitsTheHelpScreen) {
    for (const std::string& line : key_help_lines()) {
        SCOPED_TRACE(line);
        EXPECT_LE(line.size(), HELP_LINE_WIDTH);
    }
    std::vector<KeyCode> seen;
    for (const KeyRow& row : KEY_TABLE) {
        SCOPED_TRACE(row.what);
        EXPECT_NE(row.keys[0].name, nullptr);
        EXPECT_NE(row.run, nullptr);
        for (const KeyName& name : row.keys) {
            if (name.name == nullptr) continue;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), name.key), 0) << name.name;
            seen.push_back(name.key);
            EXPECT_EQ(key_row(name.key), &row);
        }
    }
    EXPECT_EQ(key_row(ctrl_key('Z')), nullptr);
}

// Keys that arrive together (fast typing, a paste without brackets, one read
// of the terminal) do in every dialog and on the main screen what the same keys
// do pressed one at a time, each taken once the one before shows; keys typed
// while the program works on a key for long are still dropped.
using Bursts = Keys;

struct BurstCase {
    const char* name;
    std::string file;
    std::vector<KeyValue> before;  // pressed one at a time first, in both runs
    std::vector<KeyValue> burst;
    const char* output = "";       // a file the keys write, the same in both runs
};

TEST_F(Bursts, KeysThatComeTogetherDoWhatTheyDoOneAtATime) {
    const std::string three = titled_record("First") + titled_record("Second hit") + titled_record("Third hit");
    const BurstCase cases[] = {
        {"five j in one read scroll five lines", long_record(60), {}, times(5, key('j'))},
        {"F7 with its text and Enter", three, {}, KeyList{HP::F7} + typed("third") + KeyList{HP::ENTER}},
        {"/ with its text typed over the last one", three, KeyList{HP::F7} + typed("first") + KeyList{HP::ENTER},
         KeyList{key('/')} + typed("second") + KeyList{HP::ENTER}},
        {"F3 with a query and Enter", three, {}, KeyList{HP::F3} + typed("245$a:hit") + KeyList{HP::ENTER, HP::END}},
        {"F5 with a number and Enter", numbered_records(20), {}, KeyList{HP::F5} + typed("12") + KeyList{HP::ENTER}},
        {"the viewer selection moved and taken", three, {}, {HP::F8, HP::DOWN, HP::DOWN, HP::ENTER}},
        {"F2 again with Append chosen", three, {HP::F2}, {HP::PGDN, HP::F2, HP::RIGHT, HP::ENTER}, "out.mrc"},
        {"F9 with a format, a name and Enter", three, {},
         KeyList{HP::F9, HP::DOWN, HP::TAB, HP::DOWN, HP::DOWN, HP::TAB} + typed("x.xml") + KeyList{HP::ENTER},
         "x.xml"},
        {"the help window paged and closed", three, {}, {key('h'), HP::PGDN, HP::ESC, HP::PGDN}},
        {"the file information closed by the next key", three, {}, {HP::F1, HP::ENTER, HP::END}},
    };
    const std::string path = write_file("keys.mrc", "").string();
    for (const BurstCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("keys.mrc", c.file);
        std::filesystem::remove(dir() / "out.mrc");
        std::filesystem::remove(dir() / "x.xml");
        const RunResult together = run_script(path, [&c](HP& p) {
            for (KeyValue k : c.before) p.press(k);
            p.press_together(c.burst);
        });
        const std::string written = *c.output != '\0' ? read_file(c.output) : "";
        std::filesystem::remove(dir() / "out.mrc");
        std::filesystem::remove(dir() / "x.xml");
        const RunResult alone = run_keys(path, c.before + c.burst);
        EXPECT_EQ(together.code, 0);
        EXPECT_EQ(together.tones, alone.tones);
        EXPECT_TRUE(together.last_screen == alone.last_screen);
        if (*c.output != '\0') {
            EXPECT_FALSE(written.empty());
            EXPECT_EQ(written, read_file(c.output));
        }
    }
}

// The filter's burst, read from the screen: the whole query is taken, not its
// first character, and its matches are counted.
TEST_F(Bursts, AQueryTypedInOneBurstFiltersOnTheWholeQuery) {
    write_file("s.mrc", titled_record("First") + titled_record("Second hit") + titled_record("Third hit"));
    platform.press_together(KeyList{HP::F3} + typed("245$a:hit") + KeyList{HP::ENTER});
    run_on("s.mrc");
    const std::string band = row_text(screen_at(waits() - 1), 1, 42, 79);
    EXPECT_EQ(band.substr(0, 18), " Filter: 245$a:hit") << band;
    EXPECT_EQ(band.substr(band.rfind("  ") + 2), "1 / 2 of 3") << band;
    EXPECT_TRUE(platform.tones().empty());
}

// An Esc that came with the key that began a search gives the search up, ahead
// of the keys before it; the keys after the Enter are taken once it is over.
TEST_F(Bursts, AnEscInABurstGivesTheSearchUpAndTheOtherKeysStay) {
    write_file("s.mrc", titled_record("First") + titled_record("Second") + titled_record("Third hit"));
    platform.press_together(KeyList{HP::F7} + typed("hit") + KeyList{HP::ENTER, HP::PGDN, HP::ESC, HP::PGDN});
    platform.press(HP::F1);
    run_on("s.mrc");
    // The search did not move, the two PgDn did, and the Esc did not quit: F1 was read.
    EXPECT_EQ(row_text(screen_at(waits() - 1), 1, 70, 79), "     3 / 3");
    EXPECT_EQ(platform.keys_left(), 0u);
    EXPECT_TRUE(platform.tones().empty());
}

// Keys typed during long work are dropped before the next question, whether
// the work looks at the keyboard (the filter's pass) or not (a key's work
// that takes longer than a moment); keys typed during short work are taken.
TEST_F(Bursts, KeysTypedDuringLongWorkAreDropped) {
    struct Row {
        const char* name;
        std::function<void(HP&)> script;
        const char* counter;
    };
    const Row rows[] = {
        {"typed during a long filter pass",
         [](HP& p) {
             p.clock_step_ms = LONG_WORK_MS;
             p.press(HP::F3);
             p.press_text("not 001=0");
             p.press(HP::ENTER, {HP::END, HP::F10});
             p.press(HP::PGDN);
         },
         "2 / 20 of 20"},
        {"typed during long work that never looks at the keyboard",
         [](HP& p) { p.press_busy(HP::PGDN, LONG_WORK_MS, {HP::END, HP::F10}); p.press(HP::PGDN); },
         "3 / 20"},
        {"typed while a key's screen is drawn: taken",
         [](HP& p) { p.press_busy(HP::PGDN, LONG_WORK_MS - 1, {HP::END, key('k')}); p.press(HP::PGUP); },
         "19 / 20"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        write_file("n.mrc", numbered_records(20));
        row.script(platform);
        run_on("n.mrc");
        const std::string band = row_text(screen_at(waits() - 1), 1, 42, 79);
        EXPECT_EQ(band.substr(band.rfind("  ") + 2), row.counter) << band;
        EXPECT_TRUE(platform.tones().empty());
    }
}

}  // namespace
}  // namespace vellumin::test
