// The one folding of F7 (and of a query's : and =): each letter folded to its
// base, and F7 finding the folded text under the conversions, its verdict the
// one the Fields view marks.
#include <gtest/gtest.h>

#include <string>

#include "query/record_tests.h"
#include "records/record_finder.h"
#include "support/program/app_fixture.h"
#include "screen/field_lines.h"
#include "support/record_builder.h"
#include "text/search_text.h"

namespace vellumin::test {
namespace {

// Holds fold_text and fold_query to the same table, so a change to one side alone breaks a row
// here. If the two folded differently, a query could miss a text that looks the same.
TEST(OneFolding, EachLetterFoldsToItsBase) {
    struct Row {
        const char* name;
        std::u32string text;
        // May be longer or shorter than text: sharp s gives two characters, a mark alone gives
        // none. Positions in the folded text therefore don't match positions in the original.
        std::u32string folded;
    };
    const Row rows[] = {
        {"L with stroke", U"Łł", U"ll"},
        {"O with stroke", U"Øø", U"oo"},
        {"D with stroke", U"Đđ", U"dd"},
        {"eth", U"Ðð", U"dd"},
        {"thorn", U"Þþ", U"thth"},
        {"sharp s", U"ß", U"ss"},
        {"capital sharp s", U"ẞ", U"ss"},
        {"ae", U"Ææ", U"aeae"},
        {"oe", U"Œœ", U"oeoe"},
        {"dotless i", U"ı", U"i"},
        {"capital I with dot above", U"İ", U"i"},
        {"H with stroke", U"Ħħ", U"hh"},
        {"T with stroke", U"Ŧŧ", U"tt"},
        {"eng", U"Ŋŋ", U"nn"},
        {"ligature fi", U"\uFB01", U"fi"},
        {"ligature ffl", U"\uFB04", U"ffl"},
        {"ligature ij", U"Ĳĳ", U"ijij"},
        {"long s", U"ſ", U"s"},
        {"Kelvin sign", U"\u212A", U"k"},
        {"letters with marks, precomposed", U"ÉàÖñČ", U"eaonc"},
        {"letters with marks, decomposed", U"e\u0301a\u0300", U"ea"},
        {"a mark alone folds to nothing", U"\u0301", U""},
        {"superscript two", U"x²", U"x2"},
        {"a fraction, its slash lumped with the solidus", U"½", U"1/2"},
        {"fullwidth letters", U"ＡＢ", U"ab"},
        {"a curly apostrophe", U"l\u2019eau", U"l'eau"},
        {"an en dash", U"1914\u20131918", U"1914-1918"},
        {"Cyrillic case, and its marks", U"ПРИВЁТ Й", U"привет и"},
        {"Greek final sigma", U"ΟΔΥΣΣΕΥΣ", U"οδυσσευσ"},
        {"a Hangul syllable stays whole", U"각", U"각"},
        {"CJK stays", U"中文", U"中文"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // EXPECT_TRUE over == reports only true or false and never prints the two strings, so the
        // traced row name is what tells which letter failed.
        EXPECT_TRUE(fold_text(row.text) == row.folded);
        EXPECT_TRUE(fold_query(row.text) == row.folded);
    }
}

// GoogleTest wants one fixture class per suite name, and OneFolding already belongs to plain TEST,
// so the fixture test needs a name of its own.
class OneFoldingFinder : public ViewerRun {};

// Puts each query through two separate paths, find_record over an indexed file and the layout of
// the Fields view, and wants the same verdict from both. A folding rule or conversion changed on
// one path only fails here.
TEST_F(OneFoldingFinder, F7FindsTheFoldedTextUnderEachConversionAsTheViewMarksIt) {
    struct Row {
        const char* name;
        std::string text;  // 245 $a, in the conversion's bytes
        ViewerCharset charset;
        std::u32string query;
        bool found;
    };
    // Some literals are split after an escape because a hex escape swallows every hex digit after
    // it: without the break in "Solj\xE2" "enitsyne" the e would join the escape. In the MARC-8
    // rows the mark's byte stands before its letter, as that encoding has it.
    const Row rows[] = {
        {"marks dropped, Unicode", "Solj\xC3\xA9nitsyne", ViewerCharset::Unicode, U"soljenitsyne", true},
        {"marks dropped, MARC-8", "Solj\xE2" "enitsyne", ViewerCharset::Marc8, U"soljenitsyne", true},
        {"marks dropped, Latin-1", "Solj\xE9nitsyne", ViewerCharset::Latin1, U"soljenitsyne", true},
        {"marks dropped, Auto", "Solj\xE2" "enitsyne", ViewerCharset::Auto, U"SOLJENITSYNE", true},
        {"marks dropped on the query's side too", "Soljenitsyne", ViewerCharset::Unicode, U"Soljénitsyne", true},
        {"sharp s, Unicode", "Stra\xC3\x9F" "e", ViewerCharset::Unicode, U"strasse", true},
        {"sharp s, Latin-1", "Stra\xDF" "e", ViewerCharset::Latin1, U"strasse", true},
        {"sharp s typed, Latin-1", "Strasse", ViewerCharset::Latin1, U"straße", true},
        {"a sharp s is no single s, Latin-1", "Stra\xDF" "e", ViewerCharset::Latin1, U"strase", false},
        {"thorn, Latin-1", "\xDE\xF3rr", ViewerCharset::Latin1, U"thorr", true},
        {"O with stroke, Latin-1", "\xD8rsted", ViewerCharset::Latin1, U"orsted", true},
        {"ligature fi, Unicode", "\xEF\xAC\x81sh", ViewerCharset::Unicode, U"fish", true},
        {"L with stroke and marks, MARC-8", "\xA1\xE2" "od\xE2" "z", ViewerCharset::Marc8, U"lodz", true},
        {"ae, MARC-8", "C\xB5sar", ViewerCharset::Marc8, U"caesar", true},
        {"OE, MARC-8", "\xA6uvres", ViewerCharset::Marc8, U"oeuvres", true},
        {"dotless i, Unicode", "I\xC5\x9F\xC4\xB1k", ViewerCharset::Unicode, U"isik", true},
        {"D with stroke, Unicode", "\xC4\x90or\xC4\x91" "evi\xC4\x87", ViewerCharset::Unicode, U"dordevic", true},
        {"no such text", "Stra\xC3\x9F" "e", ViewerCharset::Unicode, U"strausse", false},
        {"a text of marks alone finds nothing", "Solj\xC3\xA9nitsyne", ViewerCharset::Unicode, U"\u0301", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The first record never holds the text, so a hit has to come from record 2.
        const std::string records = titled_record("Nothing to see") + titled_record(row.text);
        const std::string path = write_file("s.mrc", records).string();
        const std::u32string folded = fold_query(row.query);
        // At 3 bytes a piece is far shorter than a record, so records and their terminators fall
        // across many pieces. The verdict must not depend on where the cuts lie.
        for (std::size_t piece_size : {std::size_t{3}, DEFAULT_PIECE_SIZE}) {
            SCOPED_TRACE(piece_size);
            const std::unique_ptr<IndexedFile> indexed = index_file(path, piece_size, 3);
            ASSERT_NE(indexed, nullptr);
            Session& session = indexed->session;
            session.record_no = 1;
            // The row's charset goes in as it is, possibly Auto, while the layout below gets it
            // already resolved; the Auto row checks that both come to the same conversion.
            const FindResult found = find_record(session, search_test(*session.file.record, row.charset, folded));
            EXPECT_EQ(found.kind, row.found ? FindResult::Kind::Found : FindResult::Kind::NotFound);
            if (row.found) {
                EXPECT_EQ(found.record_no, 2);
            }
        }
        auto record = record_new(MarcFormat::Usmarc);
        // The first terminator ends the first record, so what follows it is the second record
        // whole, with its own terminator.
        const std::string second = records.substr(records.find('\x1d') + 1);
        load_raw(*record, second);
        // The record is checked before it is parsed, and a damaged one ends the test here, so a
        // bad test record isn't mistaken for a folding fault.
        ASSERT_EQ(check_record(*record), CheckResult::Ok);
        parse_record(*record);
        const FieldLines lines =
            lay_out_field_lines(*record, resolve_charset(row.charset, decide_auto_charset(*record)), 78, folded);
        // A line number of 0 or more means a match, a negative one means none. For "strase"
        // against the Latin-1 sharp s, folded to "strasse", it must be negative.
        EXPECT_EQ(lines.first_match_line >= 0, row.found);
    }
}

}  // namespace
}  // namespace vellumin::test
