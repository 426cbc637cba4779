// Field-scoped queries over a record: a small language that names data in a
// record (a field, some of its subfields, its indicators, character positions,
// the leader) and tests it, combined with and, or, not and parentheses.
//
//   query   := either
//   either  := both { "or" both }
//   both    := single { "and" single }
//   single  := "not" single | "(" either ")" | tag field { field } | test
//   field   := "{" either "}", its tests naming parts of one field: $ ^ /
//   test    := place [ compare value ]
//   place   := "LDR" [ range ]
//            | tag [ "$" codes ] [ range ]
//            | tag "^" ( "1" | "2" )
//            | inside braces: "$" codes [ range ] | range | "^" ( "1" | "2" )
//   tag     := three of 0-9 or "." (a "." stands for any character)
//   range   := "/" number [ "-" number ]
//   compare := ":" contains | "=" equals | "~" regular expression
//            | "::" and "==" the same, with combining marks kept
//   value   := a run of characters up to a blank (a ")" it did not open ends
//              it too), or a text in double quotes, where a backslash makes
//              the quote or backslash after it part of the text
//
// A place without a compare tests that the data is there. Words and, or, not
// are read in any case. Texts are compared as the Fields view shows them:
// contains and equals fold both sides as a plain search text is folded
// (text/search_text.h: case, marks, compatibility forms and letter variants,
// so "Maoisme" finds "Maoïsme" and "Lodz" "Łódź"); :: and == fold case only.
// A regular expression (PCRE2, Unicode) is matched against the text as shown,
// case and marks kept.
// A field's place without "$" compares each of its subfields (a control field:
// its text); a place matches when any field of the tag and any of its texts do.
// tag{...} holds when one field of the tag holds for every test in the braces
// (100{^1=1 and $a:jones}); braces after braces join as and. Whether a field
// is a control field (no indicators, positions of bytes) goes by its tag.
// Positions count bytes in the leader and control fields, and characters of
// the text as shown in the others. An indicator or a position compared with
// : or = may write a blank as #, \ or _.
//
// parse_query reads the language alone: a text that is no query (it does not
// parse and holds none of the characters $ : = ~ ^ ( ) and none of the words
// and, or, not) is a plain search text. read_query decides where a text is
// given how one that does not parse is taken (see QueryUse).
//
// A regular expression is matched within limits (steps, memory), so that one
// whose backtracking grows without bound, as ^(a|a)+b does on a long run of
// a's, ends; it then has no answer for the text, and the record's answer is
// TooCostly, never a silent No. A text longer than MAX_QUERY_CHARACTERS is
// refused before it is parsed: the work of a regular expression on each text
// grows with its length.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/convert.h"

namespace vellumin {

// The most characters a query or search text may hold. The Search and Filter
// fields hold 40 cells, so only --find meets it. 16 K characters hold the
// longest chain of tests the parser keeps (500 tests like 001=ocm00123456
// joined by or, some 9 K characters) and an alternation of a thousand ISBNs,
// while the time an alternation takes on each text grows with its length: one
// of words at this length takes some 35 ms compiled on the 9,999 characters a
// field can hold, and one seven times as long took over a second.
inline constexpr std::size_t MAX_QUERY_CHARACTERS = 16384;

struct MarcRecord;
struct CompiledQuery;  // the parsed tree and its compiled regular expressions

enum class QueryProblem {
    None,
    ExpectedPlace,        // a tag, LDR or "(" was wanted here
    BadTag,
    BadCodes,             // "$" without subfield codes
    BadIndicator,         // "^" without 1 or 2
    BadRange,             // "/" without a number
    BackwardsRange,       // a range whose end comes before its start
    PositionTooLarge,     // a position of more than six digits
    BadAfterTag,          // a tag followed by what no place holds
    BadAfterLeader,       // LDR followed by what no place holds
    ExpectedFieldPart,    // inside { }, $, ^, / was wanted here
    UnclosedBrace,
    ExpectedValue,        // a compare without a value
    UnclosedQuote,
    UnclosedParenthesis,
    UnexpectedText,       // something after a complete query, or a stray ")"
    BadRegex,
    TooDeep,              // parentheses or nots nested past what is kept
    TooLong,              // more tests than are kept
    TooManyCharacters,    // longer than MAX_QUERY_CHARACTERS
};

// What may help with a query that does not parse, beside its problem.
enum class QueryHint {
    None,
    QuoteValue,  // a value ran to a blank, and words after it broke the query
    PlainText,   // no query was meant: --text searches the text as it is
};

struct QueryError {
    QueryProblem problem = QueryProblem::None;
    std::size_t position = 0;  // the character of the text where the problem is
    std::string detail;        // PCRE2's own words, for a regular expression
    QueryHint hint = QueryHint::None;
};

struct Query {
    enum class Kind { Plain, Expression, Error };
    Kind kind = Kind::Plain;
    std::u32string plain;  // the text, for Plain
    // Plain: the text holds query characters but is not a query, so it is
    // searched as it is (F7 and F3 say so).
    bool searched_as_text = false;
    std::shared_ptr<const CompiledQuery> compiled;
    QueryError error;
};

Query parse_query(const std::u32string& text);

// Where a text is given, and so how one that does not parse is taken. Either
// way a text wholly in double quotes ("(OCoLC)609528259") is a plain text, its
// quotes and escapes taken off, and one without query characters (those
// parse_query names, / { } " and a word that starts with a digit or a dot)
// is a plain text.
enum class QueryUse {
    // F7, F3, --search: a text that does not parse is a plain text, unless it
    // starts as a query does (a tag or LDR, then $ ^ / { or a compare), when
    // it is a bad query.
    Search,
    // --find: a text with query characters that does not parse is a bad query,
    // with the hint PlainText when it does not start as a query does.
    Batch,
};
Query read_query(const std::u32string& text, QueryUse use);

// What a problem says, with the place: "a tag was wanted at character 7" (a
// text that is too long: how long a query may be), and the hint QuoteValue.
std::string query_error_text(const QueryError& error);

// How a text of the record shows under the conversion in force.
using QueryDecoder = std::function<void(std::string_view bytes, DecodedText& out)>;

// One thread's buffers for matching, with its regular expressions' limits
// and the stack their compiled code runs on; make one per thread.
struct QueryScratch;
std::unique_ptr<QueryScratch, void (*)(QueryScratch*)> make_query_scratch();

// Whether a parsed record matches an Expression (No for any other kind).
// TooCostly: a regular expression ran past its limits on a text the answer
// needed (or its buffers could not be had), so the record's answer is not
// known; the tests are evaluated in order, left before right, and the first
// such text ends the evaluation.
// ascii_as_is: decode shows a text of printable ASCII as its own characters,
// so such texts are compared without it.
enum class QueryMatch { No, Yes, TooCostly };
QueryMatch query_matches(const Query& query, const MarcRecord& record, const QueryDecoder& decode,
                         QueryScratch& scratch, bool ascii_as_is = false);

// The same answer for the image of a record that passes check_image, read as
// parse_record reads it (the separators and flavour are those of separators),
// without building the list: only the fields of a test's tag are read, and a
// text only when it is compared. Unread for an image whose list add_node's
// length limit could cut short (only one of some 13 KB or more can give such a
// list): parse it and ask query_matches. TooCostly as query_matches says it.
enum class ImageMatch { No, Yes, Unread, TooCostly };
ImageMatch query_matches_image(const Query& query, const MarcRecord& separators, const std::uint8_t* bytes,
                               std::size_t length, const QueryDecoder& decode, QueryScratch& scratch,
                               bool ascii_as_is = false);

// The text to mark in a record a query found, folded as a plain search text
// is: a query of one test, that a tag is there (its tag) or that a text
// contains a value (the value as folded). Empty for others.
std::u32string query_mark_text(const Query& query);

}  // namespace vellumin
