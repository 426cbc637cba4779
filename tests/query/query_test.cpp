// Queries: each compare, places with codes, indicators and positions, the
// words that join tests, folding of case and marks, texts read through the
// conversion, parse errors with their places, and texts that stay plain.
#include "query/query.h"

#include <gtest/gtest.h>

#include <string>

#include "marc/marc.h"
#include "platform/unicode_text.h"
#include "support/record_builder.h"

namespace vellumin {
namespace {

using test::u32;

// Builds the record as a list of nodes in which order carries the structure: a three-character key
// opens a field, with indicators or control text as its value, and a four-character key adds a
// subfield to the field opened before it. The two 650 fields differ in both second indicator and
// $a (0 with Embroidery, 4 with Maoïsme), and the rows with braces depend on that pairing. Moving
// or inserting a node can change what several rows mean.
std::unique_ptr<MarcRecord> sample_record() {
    std::unique_ptr<MarcRecord> r = record_new(MarcFormat::Usmarc);
    // Counted from 0, positions 5 to 7 are "nam", and 8 and 17 are blanks; the LDR rows read
    // exactly these, so the string must keep its spacing.
    add_node(*r, "ldr", "01234nam a2200289 a 4500");
    add_node(*r, "001", "ocm00123456");
    // Forty characters, positions 0 to 39: 11 to 14 are blanks, 35 to 37 are "rus", and 38 is a
    // blank that still counts as being there. Position 60 lies past the end. Dropping one of the
    // blanks would shift every later position.
    add_node(*r, "008", "850101s1985    nyu           000 0 rus d");
    add_node(*r, "245", "10");
    add_node(*r, "245a", "Needlework basics /");
    add_node(*r, "245b", "a guide");
    add_node(*r, "245c", "by Ann Smith.");
    add_node(*r, "650", " 0");
    add_node(*r, "650a", "Embroidery.");
    add_node(*r, "650", " 4");
    // Here the ï is one precomposed character, while the é in 651 below is a letter plus a
    // combining mark. Between them the two fields let the rows test folding and composing from
    // either form.
    add_node(*r, "650a", "Mao\xC3\xAFsme");
    add_node(*r, "651", " 0");
    add_node(*r, "651a", "Cafe\xCC\x81 society");  // a combining acute, as stored
    return r;
}

// Takes the query as UTF-8 and the charset for the record's bytes apart from it, so the two may
// differ. Yes alone gives true; No and TooCostly both give false, which is why the tests about
// limits compare the QueryMatch itself.
bool matches(const std::string& text, const MarcRecord& record, ViewerCharset charset = ViewerCharset::Unicode) {
    const Query query = parse_query(u32(text));
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and can't stand in a
    // function that returns bool.
    EXPECT_EQ(query.kind, Query::Kind::Expression) << query_error_text(query.error);
    auto scratch = make_query_scratch();
    const QueryDecoder decode = [charset](std::string_view bytes, DecodedText& out) {
        decode_for_display(bytes, charset, out);
    };
    return query_matches(query, record, decode, *scratch) == QueryMatch::Yes;
}

// One record and many queries, each row on its own, so a failing row doesn't hide the ones after
// it. Most rows come in pairs, one that matches and one close to it that doesn't, so a compare
// that answered the same for everything would fail.
TEST(Query, EachFormAgainstOneRecord) {
    struct Case {
        const char* name;
        const char* query;
        bool match;
    };
    // Some rows turn on one rule. "650 or 856 and 999" is true because it reads as 650 or (856 and
    // 999); with parentheses around the "or", the missing 999 makes it false. "650{^2=0 and
    // $a:maoisme}" is false as no single 650 has both, though the same tests without braces are
    // true, each met by a different 650. "650{not $a:embroidery}" is met by the second 650, while
    // "650{not $a:e}" fails because both headings contain an e. A single colon or equals sign
    // drops marks; a doubled one keeps them but still folds case.
    const Case cases[] = {
        {"contains in a subfield", "245$a:needlework", true},
        {"contains folds case", "245$a:NEEDLEWORK", true},
        {"contains looks only in the codes named", "245$c:needlework", false},
        {"several codes", "245$ab:guide", true},
        {"a field's place compares each subfield", "245:smith", true},
        {"a subfield boundary is never crossed", "245:\"basics / a guide\"", false},
        {"quoted value with blanks", "245$a:\"needlework basics\"", true},
        {"equals the whole text", "001=ocm00123456", true},
        {"equals is not contains", "001=ocm0012345", false},
        {"equals folds case", "001=OCM00123456", true},
        {"leader position", "LDR/06=a", true},
        {"leader position that differs", "LDR/06=e", false},
        {"leader range", "ldr/05-07=nam", true},
        {"control field range", "008/35-37=rus", true},
        {"control field range that differs", "008/35-37=eng", false},
        {"a position past the end is not there", "008/60", false},
        {"a position inside is there", "008/38", true},
        {"codes of a control field are never there", "008$a", false},
        {"regular expression", "245$a~Needle(work|point)", true},
        {"regular expression keeps case", "245$a~^needle", false},
        {"regular expression in parentheses", "(245$a~Needle(work|point)) and 001", true},
        {"field exists", "650", true},
        {"field missing", "856", false},
        {"not", "not 856", true},
        {"not of a field there", "not 245", false},
        {"first indicator", "245^1=1", true},
        {"second indicator", "245^2=0", true},
        {"second indicator that differs", "245^2=4", false},
        {"any field of the tag", "650^2=4", true},
        {"blank indicator", "650^1=\" \"", true},
        {"a control field has no indicators", "001^1", false},
        {"tag with dots", "6..$a:society", true},
        {"tag with dots that fits nothing", "7..", false},
        {"and", "245$a:needlework and 008/35-37=rus", true},
        {"and with one false", "245$a:needlework and 856", false},
        {"or", "856 or 001=ocm00123456", true},
        {"words in any case", "856 OR 650", true},
        {"parentheses", "not (856 or 650)", false},
        {"and binds before or", "650 or 856 and 999", true},
        {"parentheses change the binding", "(650 or 856) and 999", false},
        {"marks dropped on the record side", "650$a:maoisme", true},
        {"marks dropped on the query side", "651$a:\"cafe\xCC\x81\"", true},
        {"precomposed query, decomposed record", "651$a:caf\xC3\xA9", true},
        {"marks kept", "650$a::maoisme", false},
        {"marks kept, and there", "650$a::MAO\xC3\x8FSME", true},
        {"equals with marks kept", "650$a==mao\xC3\xAFsme", true},
        {"equals with marks kept, differing", "650$a==maoisme", false},
        {"a blank indicator written #", "650^1=#", true},
        {"a blank indicator written \\", "650^1=\\", true},
        {"a blank indicator written _", "650^1=_", true},
        {"# is a blank, not any indicator", "245^2=#", false},
        {"blank positions written #", "008/11-14=####", true},
        {"a blank leader position written _", "LDR/08=_", true},
        {"a blank leader position written \\", "LDR/17=\\", true},
        {"# where the position is no blank", "LDR/06=#", false},
        {"one field holds both tests", "650{^2=4 and $a:maoisme}", true},
        {"two fields hold one test each", "650{^2=0 and $a:maoisme}", false},
        {"the same tests on any fields", "650^2=0 and 650$a:maoisme", true},
        {"braces after braces join as and", "650{^2=4}{$a:maoisme}", true},
        {"braces after braces, two fields", "650{^2=0}{$a:maoisme}", false},
        {"not inside the braces", "650{not $a:embroidery}", true},
        {"not inside the braces, every field", "650{not $a:e}", false},
        {"or inside the braces", "650{$a:x or ^2=0}", true},
        {"a tag with dots", "65.{$a:society and ^2=0}", true},
        {"a tag with dots, no one field", "65.{$a:society and ^2=4}", false},
        {"positions inside the braces", "245{$a/0-3=need and $c:smith}", true},
        {"braces among other tests", "001 and not 650{^2=4 and $a:embroidery}", true},
        {"a regular expression inside the braces", "245{$a~^Needle}", true},
    };
    const auto record = sample_record();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matches(c.query, *record), c.match) << c.query;
    }
}

// The same bytes are asked about under two charsets, so the answer has to come from the decoded
// text and not from the stored bytes.
TEST(Query, TextsAreComparedAsTheConversionShowsThem) {
    std::unique_ptr<MarcRecord> r = record_new(MarcFormat::Usmarc);
    add_node(*r, "ldr", "01234nam a2200289 a 4500");
    add_node(*r, "650", " 4");
    // In UTF-8 the byte EF opens a sequence of three bytes, and the "s" after it can't continue
    // one. Read as Unicode the text therefore holds no ï, and folding has no "i" to find, which is
    // why the last check below expects no match.
    add_node(*r, "650a", "Mao\xEFsme");  // ï in Latin-1
    EXPECT_TRUE(matches("650$a:maoisme", *r, ViewerCharset::Latin1));
    // The pattern spells ï as two UTF-8 bytes and the record holds one Latin-1 byte; they can meet
    // only as decoded characters. A regular expression doesn't drop marks, so the ï has to be
    // written out here.
    EXPECT_TRUE(matches("650$a~Mao\xC3\xAFsme", *r, ViewerCharset::Latin1));
    EXPECT_FALSE(matches("650$a:maoisme", *r, ViewerCharset::Unicode));
}

// Turns an answer into a word, so that a failed check prints something readable and the two answer
// types, which are separate enums, can be compared with each other.
std::string answer_name(QueryMatch answer) {
    return answer == QueryMatch::Yes ? "yes" : answer == QueryMatch::No ? "no" : "too costly";
}
// Uses the same words as the overload above for the answers both types share. "unread" has no
// counterpart there, so an image that could not be read fails every row instead of passing for a
// "no".
std::string answer_name(ImageMatch answer) {
    return answer == ImageMatch::Yes ? "yes" : answer == ImageMatch::No ? "no" : answer == ImageMatch::Unread ? "unread" : "too costly";
}

// A run of words and blanks, cut to length: an ordinary note, for \w and \s.
std::string note_of(std::size_t length) {
    // Whole phrases are added until the note is at least as long as asked, then the surplus is
    // cut. The phrase has 44 characters, so 2,500 takes 57 copies, 2,508 characters, and loses 8.
    // A length of 0 gives an empty note.
    std::string note;
    while (note.size() < length) note += "the history of libraries in northern europe ";
    note.resize(length);
    return note;
}

// A regular expression runs within limits: a runaway one is too costly for
// the text, never "no match", and an ordinary pattern matches however long
// the text a field can hold. The record is read both ways: from its image
// and from the list parsed from it.
TEST(Query, ARegularExpressionPastItsLimitsIsTooCostlyNotNoMatch) {
    // With ^(a|a)+b each of the 40 letters can be taken by either branch, so a matcher that
    // backtracks has 2 to the power 40 ways to try before it can say no. The b at the end keeps a
    // mere look for that letter from settling the answer early.
    const std::string runaway = std::string(40, 'a') + "X b";  // a b, but not after the run
    struct Row {
        const char* name;
        std::string text;  // of 500 $a
        const char* query;
        QueryMatch answer;
    };
    // The length of the text alone must not decide: 3,000 letters followed by b match at once,
    // while 40 letters without it run away. In the last row the 501 would match ^other, but the
    // 500 comes first and is too costly, so the whole answer is. "not" can't turn an unknown
    // answer into a yes either. The text of 9,990 bytes still fits the four-digit field length of
    // the directory once indicators, delimiter, code and terminator are added.
    const Row rows[] = {
        {"a runaway alternation", runaway, "500$a~^(a|a)+b", QueryMatch::TooCostly},
        {"a runaway optional alternation", std::string(40, 'a') + "!", "500$a~^(a|a?)+$", QueryMatch::TooCostly},
        {"the same text, a pattern that does not run away", runaway, "500$a~^a+X", QueryMatch::Yes},
        {"the same pattern, a text that matches it at once", std::string(3000, 'a') + "b", "500$a~^(a|a)+b",
         QueryMatch::Yes},
        {"an ordinary note of 2,500 characters", note_of(2500), "500$a~^(\\w|\\s)+$", QueryMatch::Yes},
        {"the longest text a field holds", note_of(9990), "500$a~^(\\w|\\s)+$", QueryMatch::Yes},
        {"the longest text, a group per word", note_of(9990), "500$a~^((\\w+)\\s*)+$", QueryMatch::Yes},
        // The tests are read left before right: an answer found first stands,
        // and a text too costly first leaves the answer unknown.
        {"or: a match to its left stands", runaway, "500$a~^a or 500$a~^(a|a)+b", QueryMatch::Yes},
        {"or: no match to its left", runaway, "500$a:z or 500$a~^(a|a)+b", QueryMatch::TooCostly},
        {"and: no match to its left stands", runaway, "500$a:z and 500$a~^(a|a)+b", QueryMatch::No},
        {"not", runaway, "not 500$a~^(a|a)+b", QueryMatch::TooCostly},
        {"too costly before a text that matches", runaway, "5..$a~^(a|a)+b|^other", QueryMatch::TooCostly},
    };
    // No field is added to this record, so what the image reading matches can come only from the
    // image bytes.
    const std::unique_ptr<MarcRecord> separators = record_new(MarcFormat::Usmarc);
    // One scratch serves every row and both readings, so a row that stops at a limit must leave
    // nothing behind that changes the answer of the next.
    auto scratch = make_query_scratch();
    const QueryDecoder decode = [](std::string_view bytes, DecodedText& out) {
        decode_for_display(bytes, ViewerCharset::Unicode, out);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The 001 and the 501 stay the same in every row; only the 500 changes. The 501 matters to
        // the row that asks for 5.., where a second field could match after the costly one.
        const std::string image = test::iso2709(test::test_leader(), {test::control_field("001", "1"),
                                                                      test::data_field("500", "  ", {{'a', row.text}}),
                                                                      test::data_field("501", "  ", {{'a', "other"}})});
        std::unique_ptr<MarcRecord> parsed = record_new(MarcFormat::Usmarc);
        // The raw bytes have to be loaded before they are parsed, as parse_record is given nothing
        // but the record.
        test::load_raw(*parsed, image);
        parse_record(*parsed);
        const Query query = parse_query(u32(row.query));
        // ASSERT ends the whole test here, because a query that failed to parse has no expression
        // to run against the record.
        ASSERT_EQ(query.kind, Query::Kind::Expression) << query_error_text(query.error);
        EXPECT_EQ(answer_name(query_matches(query, *parsed, decode, *scratch)), answer_name(row.answer));
        // The call gets a bare pointer and a length, so the image string must stay alive and
        // unchanged until it returns.
        const ImageMatch read = query_matches_image(query, *separators, reinterpret_cast<const std::uint8_t*>(image.data()),
                                                    image.size(), decode, *scratch);
        EXPECT_EQ(answer_name(read), answer_name(row.answer));
    }
}

// A text longer than MAX_QUERY_CHARACTERS is refused before it is read, plain
// or not, and says how long a query may be; one of that length is read.
TEST(Query, ATextPastTheMostCharactersIsRefusedAndSaysTheMost) {
    // Builds a valid regular expression of exactly the greatest length. The start has 9 characters
    // and each "|x" adds 2, so at a limit of 16,384 the loop ends on 16,383 and the resize cuts
    // nothing; at an odd limit it would take off the one character too many. The closing
    // parenthesis then fills the last place.
    std::string alternation = "500$a~^(x";
    while (alternation.size() < MAX_QUERY_CHARACTERS - 1) alternation += "|x";
    alternation.resize(MAX_QUERY_CHARACTERS - 1);
    alternation += ")";
    struct Row {
        const char* name;
        std::string text;
        Query::Kind kind;
    };
    // The second row adds just a blank, which shows that the length is counted with trailing
    // blanks included. The third has no query marks and would otherwise be plain text, so the
    // length has to be checked before the kind is decided.
    const Row rows[] = {
        {"a query of the most characters", alternation, Query::Kind::Expression},
        {"one character more", alternation + " ", Query::Kind::Error},
        {"a plain text one character past the most", std::string(MAX_QUERY_CHARACTERS + 1, 'y'), Query::Kind::Error},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Query query = parse_query(u32(row.text));
        ASSERT_EQ(query.kind, row.kind) << query_error_text(query.error);
        if (row.kind != Query::Kind::Error) continue;
        EXPECT_EQ(query.error.problem, QueryProblem::TooManyCharacters);
        // The number is written out in the expected message, so a change to MAX_QUERY_CHARACTERS
        // has to be made here as well.
        EXPECT_EQ(query_error_text(query.error), "longer than 16384 characters, the most a query may be");
    }
}

// Positions count characters from 0, and the message counts from 1. Both are checked, so neither
// can move without the other.
TEST(Query, ParseErrorsSayWhere) {
    struct Case {
        const char* name;
        std::string query;
        QueryProblem problem;
        std::size_t position;
    };
    // The place depends on the problem. Something left open is reported at its opening sign: in
    // "650 and (245 or 856" that is 8, the parenthesis, not the end. A malformed range points at
    // its slash, but a number that is too large points at the number itself, 6 in "008/0-9999999".
    // A missing value or place points to where it should have begun, which may be one past the
    // last character, as in "245 and" with 7. The 300 parentheses are refused at 100, long before
    // the tag is reached.
    const Case cases[] = {
        {"no codes after $", "245$:x", QueryProblem::BadCodes, 3},
        {"indicator 3", "245^3=1", QueryProblem::BadIndicator, 3},
        {"range without a number", "008/x=rus", QueryProblem::BadRange, 3},
        {"range backwards", "008/37-35=rus", QueryProblem::BackwardsRange, 3},
        {"the end of a range missing", "008/35-=rus", QueryProblem::BadRange, 3},
        {"a position of seven digits", "008/0-9999999=x", QueryProblem::PositionTooLarge, 6},
        {"a first position of seven digits", "008/1234567=x", QueryProblem::PositionTooLarge, 4},
        {"codes after LDR", "LDR$a", QueryProblem::BadAfterLeader, 3},
        {"a tag run into a word", "245and(001)", QueryProblem::BadAfterTag, 3},
        {"a stray character after the codes", "245$a!x", QueryProblem::BadAfterTag, 5},
        {"a brace not closed", "100{^1=1 and $a:x", QueryProblem::UnclosedBrace, 3},
        {"a tag inside braces", "100{245$a:x}", QueryProblem::ExpectedFieldPart, 4},
        {"braces inside braces", "100{$a:x and 100{^1=1}}", QueryProblem::ExpectedFieldPart, 13},
        {"nothing inside braces", "100{} or 245$a:x", QueryProblem::ExpectedFieldPart, 4},
        {"a word after the braces", "100{^1=1}x", QueryProblem::BadAfterTag, 9},
        {"no value", "245$a: and 650", QueryProblem::ExpectedValue, 6},
        {"no value at the end", "245$a:", QueryProblem::ExpectedValue, 6},
        {"open quote", "245$a:\"needle", QueryProblem::UnclosedQuote, 6},
        {"open parenthesis", "650 and (245 or 856", QueryProblem::UnclosedParenthesis, 8},
        {"nothing after and", "245 and", QueryProblem::ExpectedPlace, 7},
        {"nothing after not", "not", QueryProblem::ExpectedPlace, 3},
        {"stray parenthesis", "245 ) 650", QueryProblem::UnexpectedText, 4},
        {"bad tag", "24x:needle", QueryProblem::BadTag, 0},
        {"bad tag after and", "650 and 2a5:x", QueryProblem::BadTag, 8},
        {"tag of dots only", "...:x", QueryProblem::BadTag, 0},
        {"bad regular expression", "245$a~(ab", QueryProblem::BadRegex, 9},
        {"nested too deep", std::string(300, '(') + "245" + std::string(300, ')'), QueryProblem::TooDeep, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Query query = parse_query(u32(c.query));
        ASSERT_EQ(query.kind, Query::Kind::Error);
        EXPECT_EQ(query.error.problem, c.problem);
        EXPECT_EQ(query.error.position, c.position);
        // For "245$:x" the position is 3, so the message must say "at character 4".
        EXPECT_NE(query_error_text(query.error).find("at character " + std::to_string(c.position + 1)),
                  std::string::npos)
            << query_error_text(query.error);
    }
}

// Character positions in the texts of data fields, as the conversion shows
// them; bytes in the leader and control fields. Read from the list and from
// the image.
TEST(Query, PositionsCountCharactersInDataFieldsAndBytesInControlFields) {
    // The literal in 001 is split because a hex escape takes in every hex digit after it, and
    // "\x9112" would be one escape. The lengths in characters and bytes differ on purpose of the
    // rows: 245 $a has 10 characters in 19 bytes, 246 $a has 3 in 9, and 500 $a has 9 as shown,
    // its e and the combining acute counting as one.
    const std::string image = test::iso2709(
        test::test_leader(),
        {test::control_field("001", "\xD0\x91" "12"),  // Б12: Б is two bytes
         test::data_field("245", "10", {{'a', "\xD0\x91\xD0\xB5\xD0\xBB\xD1\x8B\xD0\xB5 \xD0\xBD\xD0\xBE\xD1\x87\xD0\xB8"}}),
         test::data_field("246", "1 ", {{'a', "\xE7\xB4\x85\xE6\xA8\x93\xE5\xA4\xA2"}}),  // 紅樓夢
         test::data_field("500", "  ", {{'a', "Cafe\xCC\x81 noir"}})});
    struct Row {
        const char* name;
        const char* query;
        bool match;
    };
    // A range is cut at the end of the text, so 6-20 compares positions 6 to 9, while a single
    // position past the end is simply not there. The Cyrillic word is asked for with a small first
    // letter, so folding applies to positions too. In 001 the letter Б fills bytes 0 and 1, which
    // puts the digit 1 at byte 2; byte 0 alone is half a letter and matches nothing.
    const Row rows[] = {
        {"the first Cyrillic letter", "245$a/0=\xD0\x91", true},
        {"the second Cyrillic letter", "245$a/1=\xD0\xB5", true},
        {"a Cyrillic word", "245$a/0-4=\xD0\xB1\xD0\xB5\xD0\xBB\xD1\x8B\xD0\xB5", true},
        {"the second word", "245$a/6-9=\xD0\xBD\xD0\xBE\xD1\x87\xD0\xB8", true},
        {"the last character is there", "245$a/9", true},
        {"one past the last is not", "245$a/10", false},
        {"a range running past the end", "245$a/6-20=\xD0\xBD\xD0\xBE\xD1\x87\xD0\xB8", true},
        {"a CJK character", "246$a/1=\xE6\xA8\x93", true},
        {"the last CJK character", "246$a/2=\xE5\xA4\xA2", true},
        {"past three CJK characters", "246$a/3", false},
        {"a letter and its combining mark are one character, as shown", "500$a/4-8=\" noir\"", true},
        {"so the text is nine characters", "500$a/9", false},
        {"a control field counts bytes", "001/0-1=\xD0\x91", true},
        {"half a character in a control field", "001/0=\xD0\x91", false},
        {"a control field's third byte", "001/2=1", true},
        {"inside braces", "245{$a/0=\xD0\x91 and ^1=1}", true},
    };
    std::unique_ptr<MarcRecord> parsed = record_new(MarcFormat::Usmarc);
    test::load_raw(*parsed, image);
    parse_record(*parsed);
    const std::unique_ptr<MarcRecord> separators = record_new(MarcFormat::Usmarc);
    auto scratch = make_query_scratch();
    const QueryDecoder decode = [](std::string_view bytes, DecodedText& out) {
        decode_for_display(bytes, ViewerCharset::Unicode, out);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Query query = parse_query(u32(row.query));
        ASSERT_EQ(query.kind, Query::Kind::Expression) << query_error_text(query.error);
        // A row that expects no match wants a plain No, so an answer of too costly or unread fails
        // it.
        const QueryMatch want = row.match ? QueryMatch::Yes : QueryMatch::No;
        EXPECT_EQ(answer_name(query_matches(query, *parsed, decode, *scratch)), answer_name(want)) << row.query;
        const ImageMatch read = query_matches_image(query, *separators, reinterpret_cast<const std::uint8_t*>(image.data()),
                                                    image.size(), decode, *scratch);
        EXPECT_EQ(answer_name(read), answer_name(want)) << row.query;
    }
}

// Whether a field has indicators goes by its tag: a data field without
// subfields has them, a control field never, whatever its bytes.
TEST(Query, IndicatorsGoByTheTagNotTheBytes) {
    const std::string sd(1, test::SD);
    // The 008 is given bytes that look like a data field, two indicators and then a subfield a
    // holding x. If the reader judged by the bytes, 008^1=1 would match. The 500 is the reverse:
    // two blanks with no delimiter after them, and they still count as indicators.
    const std::string image = test::iso2709(test::test_leader(), {test::control_field("001", "12"),
                                                                  test::Field{"500", "  "},
                                                                  test::Field{"008", "12" + sd + "ax"}});
    struct Row {
        const char* name;
        const char* query;
        bool match;
    };
    const Row rows[] = {
        {"a data field without subfields", "500^1=\" \"", true},
        {"the same, written #", "500^2=#", true},
        {"a control field of digits", "001^1", false},
        {"a control field holding a delimiter", "008^1=1", false},
    };
    std::unique_ptr<MarcRecord> parsed = record_new(MarcFormat::Usmarc);
    test::load_raw(*parsed, image);
    parse_record(*parsed);
    const std::unique_ptr<MarcRecord> separators = record_new(MarcFormat::Usmarc);
    auto scratch = make_query_scratch();
    const QueryDecoder decode = [](std::string_view bytes, DecodedText& out) {
        decode_for_display(bytes, ViewerCharset::Unicode, out);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Query query = parse_query(u32(row.query));
        ASSERT_EQ(query.kind, Query::Kind::Expression) << query_error_text(query.error);
        const QueryMatch want = row.match ? QueryMatch::Yes : QueryMatch::No;
        EXPECT_EQ(answer_name(query_matches(query, *parsed, decode, *scratch)), answer_name(want));
        const ImageMatch read = query_matches_image(query, *separators, reinterpret_cast<const std::uint8_t*>(image.data()),
                                                    image.size(), decode, *scratch);
        EXPECT_EQ(answer_name(read), answer_name(want));
    }
}

// How F7 and F3 (Search) and --find (Batch) take a text: a query, a plain
// text (said to be searched as text when it holds query characters), or a
// bad query with its place and what may help.
TEST(Query, EachUseTellsAQueryAPlainTextAndATypoApart) {
    using K = Query::Kind;
    using P = QueryProblem;
    using H = QueryHint;
    constexpr QueryUse S = QueryUse::Search;
    constexpr QueryUse B = QueryUse::Batch;
    // Which members are checked depends on the kind: a Plain row fills the error members with None
    // and 0, which are not compared, and an Error row does the same with the plain ones.
    struct Row {
        const char* name;
        const char* text;
        QueryUse use;
        K kind;
        const char* plain;      // Plain: the text searched
        bool as_text;           // Plain: said to be searched as text
        P problem;              // Error
        std::size_t position;   // Error
        H hint;                 // Error
    };
    // The same text can end differently by use. "(OCoLC)609528259" is searched as text under
    // Search, while Batch refuses it at 1, the first character that should have begun a tag, and
    // hints at plain text. Quotes around the whole text make it plain under both uses, and since
    // they ask for that outright, searched_as_text stays false. In "245$a:pride and prejudice" the
    // value ends at the blank, "and" joins, and "prejudice" at 16 is no tag, so the hint is to
    // quote the value.
    const Row rows[] = {
        {"F7: an identifier", "(OCoLC)609528259", S, K::Plain, "(OCoLC)609528259", true, P::None, 0, H::None},
        {"F7: ISBD punctuation", "Washington, DC :", S, K::Plain, "Washington, DC :", true, P::None, 0, H::None},
        {"F7: a call number", "963(Si", S, K::Plain, "963(Si", true, P::None, 0, H::None},
        {"F7: words and a joiner", "salt and pepper", S, K::Plain, "salt and pepper", true, P::None, 0, H::None},
        {"F7: a tag and a number", "245 100", S, K::Plain, "245 100", true, P::None, 0, H::None},
        {"F7: a plain word", "needlework", S, K::Plain, "needlework", false, P::None, 0, H::None},
        {"F7: a quoted identifier", "\"(OCoLC)609528259\"", S, K::Plain, "(OCoLC)609528259", false, P::None, 0,
         H::None},
        {"F7: a quoted query is a text", " \"245$a:x\" ", S, K::Plain, "245$a:x", false, P::None, 0, H::None},
        {"F7: quotes escaped inside", "\"say \\\"hi\\\"\"", S, K::Plain, "say \"hi\"", false, P::None, 0, H::None},
        {"F7: a query", "856", S, K::Expression, "", false, P::None, 0, H::None},
        {"F7: a value with blanks", "245$a:pride and prejudice", S, K::Error, "", false, P::BadTag, 16, H::QuoteValue},
        {"F7: a value with blanks, no joiner", "245$a:pride prejudice", S, K::Error, "", false, P::UnexpectedText, 12,
         H::QuoteValue},
        {"F7: codes after LDR", "LDR$a", S, K::Error, "", false, P::BadAfterLeader, 3, H::None},
        {"F7: a query in parentheses", "not (245$a:x", S, K::Error, "", false, P::UnclosedParenthesis, 4, H::None},
        {"F7: too long a position", "008/0-9999999", S, K::Error, "", false, P::PositionTooLarge, 6, H::None},
        {"--find: a plain word", "needlework", B, K::Plain, "needlework", false, P::None, 0, H::None},
        {"--find: a quoted identifier", "\"(OCoLC)609528259\"", B, K::Plain, "(OCoLC)609528259", false, P::None, 0,
         H::None},
        {"--find: an identifier", "(OCoLC)609528259", B, K::Error, "", false, P::BadTag, 1, H::PlainText},
        {"--find: a tag and a number", "245 100", B, K::Error, "", false, P::UnexpectedText, 4, H::PlainText},
        {"--find: a year", "1984", B, K::Error, "", false, P::BadAfterTag, 3, H::PlainText},
        {"--find: dots", "...", B, K::Error, "", false, P::BadTag, 0, H::PlainText},
        {"--find: a tag of four digits", "2451", B, K::Error, "", false, P::BadAfterTag, 3, H::PlainText},
        {"--find: a tag run into and", "245and 100", B, K::Error, "", false, P::BadAfterTag, 3, H::PlainText},
        {"--find: too long a position", "008/0-9999999", B, K::Error, "", false, P::PositionTooLarge, 6, H::None},
        {"--find: a value with blanks", "245$a:pride and prejudice", B, K::Error, "", false, P::BadTag, 16,
         H::QuoteValue},
        {"--find: words and a joiner", "salt and pepper", B, K::Error, "", false, P::BadTag, 0, H::PlainText},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Query query = read_query(u32(row.text), row.use);
        ASSERT_EQ(query.kind, row.kind) << query_error_text(query.error);
        if (row.kind == K::Plain) {
            // The text to search for comes without its outer quotes and with escaped quotes
            // resolved, so it may differ from what was typed.
            EXPECT_EQ(query.plain, u32(row.plain));
            EXPECT_EQ(query.searched_as_text, row.as_text);
        }
        if (row.kind != K::Error) continue;
        EXPECT_EQ(query.error.problem, row.problem);
        EXPECT_EQ(query.error.position, row.position);
        EXPECT_EQ(query.error.hint, row.hint);
        // Checked in both directions: the message speaks of double quotes when the hint is
        // QuoteValue, and must not do so for another hint or none.
        const bool quote_said = query_error_text(query.error).find("double quotes") != std::string::npos;
        EXPECT_EQ(quote_said, row.hint == H::QuoteValue) << query_error_text(query.error);
    }
}

TEST(Query, ALongChainOfTestsIsRefusedNotRecursedInto) {
    // Each step adds 8 characters, so the text comes to 3 + 2,000 × 8 = 16,003, below the 16,384
    // allowed. The refusal must therefore come from the number of tests. There are no parentheses,
    // so the limit on nesting doesn't come into it.
    std::string text = "245";  // 2,001 tests, within the most characters a query may hold
    for (int i = 0; i < 2000; ++i) text += " and 245";
    const Query query = parse_query(u32(text));
    ASSERT_EQ(query.kind, Query::Kind::Error);
    EXPECT_EQ(query.error.problem, QueryProblem::TooLong);
}

// These go through parse_query, which takes no use, so the outcome rests on the text alone.
TEST(Query, TextsWithoutQueryMarksStayPlain) {
    struct Case {
        const char* text;
        Query::Kind kind;
    };
    // Three digits alone are a tag and make a query, but "1984" and "100 years of solitude" stay
    // plain though they begin with digits. "and" counts as a joiner when it stands as a word, not
    // inside "android". A joiner or a compare sign is enough to have a text read as a query, and
    // "salt and pepper" and "a:b" then fail for want of a tag.
    const Case cases[] = {
        {"needlework", Query::Kind::Plain},
        {"100 years of solitude", Query::Kind::Plain},
        {"1984", Query::Kind::Plain},
        {"", Query::Kind::Plain},
        {"Mao\xC3\xAFsme", Query::Kind::Plain},
        {"android", Query::Kind::Plain},
        {"856", Query::Kind::Expression},
        {"salt and pepper", Query::Kind::Error},
        {"a:b", Query::Kind::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Query query = parse_query(u32(c.text));
        EXPECT_EQ(query.kind, c.kind);
        if (c.kind == Query::Kind::Plain) {
            // A plain text comes back as it was given, with its case and marks kept; the ï in the
            // list above would show a change.
            EXPECT_EQ(query.plain, u32(c.text));
        }
    }
}

}  // namespace
}  // namespace vellumin
